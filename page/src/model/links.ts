// Wiki links between notes: finding the doc a link names, the shortest name that links
// to a note, and following link-only entries to what they stand for.
import { link_key, note_name, strip_md } from './names';
import { is_daily_entry, type Doc, type Entry, type NoteIndex } from './types';

const ONLY_A_LINK = /^\s*!?\[\[[^\]\n]+\]\]\s*$/;

export function find_doc_by_link(docs: readonly Doc[], link: string): Doc | undefined {
  const key = link_key(link.split(/[|#]/, 1)[0]);
  return (
    docs.find((d) => link_key(d.path) === key) ?? docs.find((d) => link_key(note_name(d.path)) === key)
  );
}

export function link_name_for(docs: readonly Doc[], path: string): string {
  const name = note_name(path);
  const key = link_key(name);
  const shared = docs.some((d) => d.path !== path && link_key(note_name(d.path)) === key);
  return shared ? strip_md(path) : name;
}

// Follows entries whose whole body is one wiki link; a cycle answers where it started.
export function resolve_link_entry(index: Pick<NoteIndex, 'resolve'>, entry: Entry): Entry {
  const seen = new Set([entry.id]);
  let current = entry;
  while (is_daily_entry(current) && current.link !== undefined && ONLY_A_LINK.test(current.body)) {
    const next = index.resolve(current.link);
    if (!next) break;
    if (seen.has(next.id)) return entry;
    seen.add(next.id);
    current = next;
  }
  return current;
}

export interface LinkPiece {
  text: string;
  // The target of a wiki link whose shown name this piece is.
  link?: string;
}

// A row's shown text cut where the shown names of its line's links stand, each found
// after the one before; a name the text does not hold is passed over.
export function link_pieces(text: string, links: ReadonlyArray<{ name: string; target: string }>): LinkPiece[] {
  const pieces: LinkPiece[] = [];
  let rest = 0;
  for (const { name, target } of links) {
    const at = name === '' ? -1 : text.indexOf(name, rest);
    if (at < 0) continue;
    if (at > rest) pieces.push({ text: text.slice(rest, at) });
    pieces.push({ text: name, link: target });
    rest = at + name.length;
  }
  if (rest < text.length || pieces.length === 0) pieces.push({ text: text.slice(rest) });
  return pieces;
}
