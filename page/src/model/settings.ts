// The notes folder's settings file: reading its text into `Settings` (with the checks and
// the one-time move of old tag groups into the tag registry) and writing `Settings` back
// as text. The page owns the content; keys it does not know are carried through, and
// the file keeps its own key order.
import { translate } from '../i18n/messages';
import { clean_tag_colors, validate_tag_settings } from './tag_settings';
import type { Result, TagGroup } from './types';

export interface Settings {
  registeredTags: string[];
  groups: TagGroup[];
  pins: string[];
  tagColors: Record<string, string>;
  dailyFolder: string;
  dailyHistory: string[];
  // Keys the page does not use are kept as read and written back unchanged.
  [other: string]: unknown;
}

// The keys the page knows, in the order a write adds those the file lacks.
const known_keys = ['registeredTags', 'groups', 'pins', 'tagColors', 'dailyFolder', 'dailyHistory'] as const;

export function default_settings(): Settings {
  return { registeredTags: [], groups: [], pins: [], tagColors: {}, dailyFolder: 'Daily', dailyHistory: [] };
}

export interface ReadSettings {
  config: Settings;
  // The text to write once when old tag groups must move into the registry, else null.
  migration: string | null;
}

const strings_of = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];

function is_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Reads a settings text. Failures are the messages to show; the file is never changed
// here (the migration text is for the caller to write).
export function read_settings(text: string): Result<ReadSettings> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (failure) {
    return { ok: false, error: failure instanceof Error ? failure.message : String(failure) };
  }
  if (!is_object(value)) return { ok: false, error: translate('無法讀取 Quillnest 的設定檔') };
  const file = value;
  const tags = validate_tag_settings(file);
  if (!tags.ok) return tags;
  const { registeredTags, groups } = tags.value;
  const dropped = Array.isArray(file.groups) && file.groups.length !== groups.length;
  const migrate = Array.isArray(file.groups) && (!Object.hasOwn(file, 'registeredTags') || dropped);
  const migration = migrate ? settings_text(with_keys(file, { registeredTags, groups }), text) : null;
  const dailyFolder = typeof file.dailyFolder === 'string' ? file.dailyFolder : 'Daily';
  const config: Settings = with_keys(file, {
    registeredTags,
    groups,
    pins: strings_of(file.pins),
    tagColors: clean_tag_colors(file.tagColors),
    dailyFolder,
    dailyHistory: strings_of(file.dailyHistory),
  }) as Settings;
  return { ok: true, value: { config, migration } };
}

// A copy of `object` with `keys` set; own data properties throughout, so that a key
// such as "__proto__" read from the file stays an ordinary key.
function with_keys(object: Record<string, unknown>, keys: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries([...Object.entries(object).filter(([key]) => !Object.hasOwn(keys, key)), ...Object.entries(keys)]);
}

// The settings as the file's text: two-space JSON, non-ASCII unescaped, keys in the
// order of `source` (the text on disk), then the known keys it lacks in their own order,
// then any other new key. Written key by key because a JavaScript object would put
// numeric-looking keys first.
export function settings_text(settings: Record<string, unknown>, source: string): string {
  const order: string[] = [];
  const seen = new Set<string>();
  const add = (key: string) => {
    if (!seen.has(key) && Object.hasOwn(settings, key) && settings[key] !== undefined) {
      seen.add(key);
      order.push(key);
    }
  };
  json_object_keys(source).forEach(add);
  known_keys.forEach(add);
  Object.keys(settings).forEach(add);
  if (order.length === 0) return '{}';
  const members = order.map((key) => `  ${JSON.stringify(key)}: ${JSON.stringify(settings[key], null, 2).replaceAll('\n', '\n  ')}`);
  return `{\n${members.join(',\n')}\n}`;
}

const is_json_space = (c: number) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;

// Where the JSON string whose opening quote is at `at` ends (just past its closing quote).
function string_end(text: string, at: number): number {
  for (let i = at + 1; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x5c) i++;
    else if (c === 0x22) return i + 1;
  }
  return -1;
}

// Where the JSON value that starts at `at` ends.
function value_end(text: string, at: number): number {
  let depth = 0;
  for (let i = at; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      i = string_end(text, i) - 1;
      if (i < 0) return -1;
      if (depth === 0) return i + 1;
    } else if (c === 0x7b || c === 0x5b) {
      depth++;
    } else if (c === 0x7d || c === 0x5d) {
      if (depth === 0) return i;
      depth--;
      if (depth === 0) return i + 1;
    } else if (depth === 0 && (c === 0x2c || is_json_space(c))) {
      return i;
    }
  }
  return text.length;
}

// The keys of a JSON object text's top level in text order, repeats included; an empty
// list for a text that is not an object.
export function json_object_keys(text: string): string[] {
  const keys: string[] = [];
  let i = 0;
  const skip_space = () => {
    while (i < text.length && is_json_space(text.charCodeAt(i))) i++;
  };
  skip_space();
  if (text.charCodeAt(i) !== 0x7b) return keys;
  i++;
  for (;;) {
    skip_space();
    if (text.charCodeAt(i) !== 0x22) return keys;
    const end = string_end(text, i);
    if (end < 0) return keys;
    try {
      keys.push(JSON.parse(text.slice(i, end)) as string);
    } catch {
      return keys;
    }
    i = end;
    skip_space();
    if (text.charCodeAt(i) !== 0x3a) return keys;
    i++;
    skip_space();
    const after = value_end(text, i);
    if (after < 0) return keys;
    i = after;
    skip_space();
    if (text.charCodeAt(i) !== 0x2c) return keys;
    i++;
  }
}
