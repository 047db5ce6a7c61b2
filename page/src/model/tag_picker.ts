// What the tag picker offers for a query: the registered tags that match, closest first,
// and the name it may create.
import { is_valid_tag } from './tags';

// The query as a tag name: blanks around it and one leading "#" do not count.
export function tag_query(text: string): string {
  const trimmed = text.trim();
  return trimmed.startsWith('#') ? trimmed.slice(1) : trimmed;
}

export interface PickerOptions {
  matches: string[];
  // The name a last "Create" option makes; empty when there is none.
  create: string;
}

// 0 the very name, 1 the name in another case, 2 a prefix in any case, 3 the rest.
function closeness(tag: string, query: string, lower: string): number {
  if (tag === query) return 0;
  const name = tag.toLowerCase();
  if (name === lower) return 1;
  return name.startsWith(lower) ? 2 : 3;
}

export function picker_options(registered: readonly string[], carried: readonly string[], query: string): PickerOptions {
  const p = tag_query(query);
  const lower = p.toLowerCase();
  const on_entry = new Set(carried);
  const found = registered.filter((tag) => !on_entry.has(tag) && tag.toLowerCase().includes(lower));
  // Array sort is stable: registry order stays within each class.
  const matches =
    p === '' ? found : found
      .map((tag) => ({ tag, rank: closeness(tag, p, lower) }))
      .sort((a, b) => a.rank - b.rank)
      .map(({ tag }) => tag);
  const create = is_valid_tag(p) && !registered.includes(p) && !on_entry.has(p) ? p : '';
  return { matches, create };
}

// Why the list is empty, for a query that gives no option.
export type PickerEmpty = 'empty' | 'exists' | 'invalid';

export function picker_empty(query: string): PickerEmpty {
  const p = tag_query(query);
  if (p === '') return 'empty';
  return is_valid_tag(p) ? 'exists' : 'invalid';
}
