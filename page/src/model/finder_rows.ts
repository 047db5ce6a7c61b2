// Rows of the search, note-switch and command finders. A row says what choosing it does
// as data; the view turns that into a store call.
import { daily_entries } from './entries';
import { note_name } from './names';
import type { Doc, Entry } from './types';

export type LookupMode = 'search' | 'switch' | 'commands';

export const candidate_limit = 100;

export type LookupAction =
  | { kind: 'entry'; entry: Entry }
  | { kind: 'note'; path: string }
  | { kind: 'create'; name: string }
  | { kind: 'command'; index: number };

// A create row's label is the name alone: the view words it.
export interface LookupRow {
  id: string;
  label: string;
  meta: string;
  go: LookupAction;
}

export function finder_query(text: string): string {
  return text.trim().toLowerCase();
}

// Lower-cased paths, made once per list of docs: the switcher looks through every note
// at each key press.
const lowered = new WeakMap<readonly Doc[], string[]>();

function lower_paths(docs: readonly Doc[]): string[] {
  let paths = lowered.get(docs);
  if (!paths) {
    paths = docs.map((doc) => doc.path.toLowerCase());
    lowered.set(docs, paths);
  }
  return paths;
}

// The notes a query stands for, in order: a search's answer (paths the index does not
// know are dropped), else every doc whose path contains the query.
export function note_candidates(
  docs: readonly Doc[],
  byPath: ReadonlyMap<string, Doc>,
  q: string,
  answer: readonly string[] | null,
): Doc[] {
  if (answer) return answer.flatMap((path) => byPath.get(path) ?? []);
  if (q === '') return docs.slice();
  const paths = lower_paths(docs);
  return docs.filter((_, i) => paths[i].includes(q));
}

function note_row(doc: Doc): LookupRow {
  return { id: doc.path, label: note_name(doc.path), meta: doc.path, go: { kind: 'note', path: doc.path } };
}

// A daily note found by a search stands for its entries that hold the query; only when
// none does (the text matched elsewhere in the file) is the file itself listed. The
// entries are those the note index read from the doc, not read again at every answer.
function search_rows(doc: Doc, q: string): LookupRow[] {
  if (doc.daily === null) return [note_row(doc)];
  const hits = daily_entries(doc)
    .filter((entry) => entry.body.toLowerCase().includes(q))
    .map((entry) => ({ id: entry.id, label: entry.title, meta: entry.date, go: { kind: 'entry', entry } }) as LookupRow);
  return hits.length > 0 ? hits : [note_row(doc)];
}

export interface NoteRowsInput {
  mode: 'search' | 'switch';
  // The field's text as typed.
  text: string;
  candidates: readonly Doc[];
}

export function note_rows({ mode, text, candidates }: NoteRowsInput): LookupRow[] {
  const q = finder_query(text);
  const used = candidates.slice(0, candidate_limit);
  const rows = mode === 'search' && q !== '' ? used.flatMap((doc) => search_rows(doc, q)) : used.map(note_row);
  // Every candidate counts here, not only the first hundred: an existing note of that
  // name is opened, never made again.
  if (mode === 'switch' && q !== '' && !candidates.some((doc) => note_name(doc.path).toLowerCase() === q)) {
    const name = text.trim();
    rows.push({ id: `create:${name}`, label: name, meta: '', go: { kind: 'create', name } });
  }
  return rows;
}

export function command_rows(commands: ReadonlyArray<{ name: string; key: string }>, text: string): LookupRow[] {
  const q = finder_query(text);
  return commands.flatMap((command, index) =>
    command.name.toLowerCase().includes(q)
      ? [{ id: command.name, label: command.name, meta: command.key, go: { kind: 'command', index } as LookupAction }]
      : [],
  );
}

// Numbers the requests of a finder so that only the answer to the latest one is used.
export class LatestRequest {
  #last = 0;

  begin(): number {
    return ++this.#last;
  }

  cancel(): void {
    this.#last++;
  }

  // Whether the answer to request `n` is still the one wanted.
  current(n: number): boolean {
    return n === this.#last;
  }
}
