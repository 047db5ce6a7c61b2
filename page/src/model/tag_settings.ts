// The tag part of the settings: the registry and its groups as read from the file, the
// tag colours, and the style rules made from them. Colours and class names are checked
// or built here, so that no text of a note or of the settings file reaches the style
// sheet as written.
import { translate } from '../i18n/messages';
import { is_valid_tag } from './tags';
import type { Result, TagGroup } from './types';

// The implicit group of registered tags that no group holds; a stored group of this
// name is dropped when the file is read.
export const ungrouped_name = '未分類標籤組';

// The first colour is the default: choosing it removes the tag's colour.
export const tag_palette: ReadonlyArray<{ readonly name: string; readonly color: string }> = [
  { name: '預設灰', color: '#acadb5' },
  { name: '珊瑚紅', color: '#f49991' },
  { name: '琥珀橘', color: '#edb47e' },
  { name: '暖黃', color: '#e3ce84' },
  { name: '草綠', color: '#9aca93' },
  { name: '青綠', color: '#7dd4c4' },
  { name: '霧藍', color: '#90bcf9' },
  { name: '灰紫', color: '#bea6ef' },
  { name: '玫瑰粉', color: '#e8a2c5' },
];

const COLOR = /^#[0-9a-f]{6}$/i;

const is_string_list = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');

function is_group(value: unknown): value is TagGroup {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const group = value as Record<string, unknown>;
  return typeof group.name === 'string' && is_string_list(group.tags);
}

// The registry (registered tags, then every group's tags, each once) and the groups
// without the reserved one.
export function validate_tag_settings(
  file: Record<string, unknown>,
): Result<{ registeredTags: string[]; groups: TagGroup[] }> {
  const groups = file.groups ?? [];
  if (!Array.isArray(groups) || !groups.every(is_group)) {
    return { ok: false, error: translate('標籤組設定格式不正確，已保留原始設定檔') };
  }
  const registered = file.registeredTags ?? [];
  if (!is_string_list(registered)) return { ok: false, error: translate('已登記標籤的格式不正確，已保留原始設定檔') };
  const registry = new Set(registered);
  for (const group of groups) for (const tag of group.tags) registry.add(tag);
  return {
    ok: true,
    value: {
      registeredTags: [...registry],
      groups: groups.filter((group) => group.name !== ungrouped_name).map((group) => ({ name: group.name, tags: group.tags })),
    },
  };
}

// `list` with each valid tag of `tags` it lacks appended in order; `list` itself when
// none was added.
export function add_valid_tags(list: string[], tags: readonly string[]): string[] {
  let out = list;
  for (const tag of tags) {
    if (!is_valid_tag(tag) || out.includes(tag)) continue;
    if (out === list) out = [...list];
    out.push(tag);
  }
  return out;
}

// The user's groups, then the implicit group of registered tags that no group holds.
export function group_views(registered: string[], groups: readonly TagGroup[]): TagGroup[] {
  return [...groups, { name: translate(ungrouped_name), tags: ungrouped_tags(registered, groups) }];
}

export function ungrouped_tags(registered: readonly string[], groups: readonly TagGroup[]): string[] {
  const grouped = new Set(groups.flatMap((group) => group.tags));
  return registered.filter((tag) => !grouped.has(tag));
}

function is_plain_object(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object') return false;
  const prototype: unknown = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

// Valid tags (as NFC) with "#rrggbb" colours (as lower case); everything else dropped.
export function clean_tag_colors(value: unknown): Record<string, string> {
  if (!is_plain_object(value)) return {};
  const kept: Array<[string, string]> = [];
  for (const [tag, color] of Object.entries(value)) {
    if (is_valid_tag(tag) && typeof color === 'string' && COLOR.test(color)) {
      kept.push([tag.normalize('NFC'), color.toLowerCase()]);
    }
  }
  return Object.fromEntries(kept);
}

// A class name for any tag: its code points in base 36, so that it holds only ASCII
// letters, digits and hyphens.
export function tag_class_name(tag: string): string {
  const points: string[] = [];
  for (const character of tag.normalize('NFC')) points.push(character.codePointAt(0)!.toString(36));
  return `tm-tag-${points.join('-')}`;
}

export function tag_color_rules(tagColors: unknown): string {
  return Object.entries(clean_tag_colors(tagColors))
    .map(([tag, color]) => `.${tag_class_name(tag)}{--tag-ink:${color}}`)
    .join('\n');
}
