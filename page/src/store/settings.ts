// The notes folder's settings as the store holds them. The full reader (validation,
// tag-registry migration, colour cleaning) belongs with the tag code; this is the part
// the store needs to open a folder: defaults, and a text that must be a JSON object.
import { translate } from '../i18n/messages';

export interface TagGroup {
  name: string;
  tags: string[];
}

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

export function default_settings(): Settings {
  return { registeredTags: [], groups: [], pins: [], tagColors: {}, dailyFolder: 'Daily', dailyHistory: [] };
}

const list_of = <T>(value: unknown, fallback: T[]): T[] => (Array.isArray(value) ? (value as T[]) : fallback);

// Throws the JSON reader's message for text that does not parse.
export function parse_settings_text(text: string): Settings {
  const value: unknown = JSON.parse(text);
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new Error(translate('無法讀取 Quillnest 的設定檔'));
  }
  const file = value as Record<string, unknown>;
  const colors = file.tagColors;
  return {
    ...file,
    registeredTags: list_of<string>(file.registeredTags, []),
    groups: list_of<TagGroup>(file.groups, []),
    pins: list_of<string>(file.pins, []),
    tagColors: colors && typeof colors === 'object' && !Array.isArray(colors) ? (colors as Record<string, string>) : {},
    dailyFolder: typeof file.dailyFolder === 'string' ? file.dailyFolder : 'Daily',
    dailyHistory: list_of<string>(file.dailyHistory, []),
  };
}
