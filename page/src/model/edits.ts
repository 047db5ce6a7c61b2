// Text operations that change one entry inside a daily note's text.
import { parse_daily_entries } from './entries';
import { tag_difference } from './tags';
import type { Doc, Entry } from './types';

export function replace_entry_text(text: string, entry: Entry, next: string | null): string {
  const before = text.slice(0, entry.start);
  const after = text.slice(entry.end);
  if (next === null) return before + after.replace(/^(?:\r?\n){1,2}/, '');
  const eol = text.includes('\r\n') ? '\r\n' : '\n';
  const lines = next.replace(/\r\n|\r|\n/g, `${eol}  `);
  return `${before}- ${entry.time} ${lines}${entry.suffix}${after}`;
}

function random_hex(bytes: number): string {
  const data = crypto.getRandomValues(new Uint8Array(bytes));
  return Array.from(data, (b) => b.toString(16).padStart(2, '0')).join('');
}

// A block reference lets a link name the entry without changing its id.
export function add_block_ref(text: string, entry: Entry): string {
  if (entry.suffix !== '' || entry.end < 0) return text;
  return `${text.slice(0, entry.end)} ^tm-ref-${random_hex(8)}${text.slice(entry.end)}`;
}

function entry_tags(doc: Doc, text: string): string[] {
  return parse_daily_entries({ ...doc, daily: text })
    .reverse()
    .flatMap((e) => e.tags);
}

export function new_daily_tags(doc: Doc, text: string, old: string): string[] {
  if (doc.daily === null) return [];
  return tag_difference(entry_tags(doc, text), entry_tags(doc, old));
}
