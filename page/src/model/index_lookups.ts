// The lookups of the note index that only a click or a keystroke needs, built from the
// docs and the parsed daily entries when first asked for.
import { compare_newest_first } from '../time/days';
import { entry_from_doc, tags_of_entries } from './entries';
import { link_key, note_name } from './names';
import type { Doc, Entry } from './types';

// Values by the docs' places in the list of docs; undefined for docs that have none.
type ByDoc<T> = ReadonlyArray<T | undefined>;

// The entries of one tag, and whether they came newest first so far (they mostly do:
// docs come newest first, and so do the entries of each). Looked at as each entry comes,
// while it is at hand, rather than along the whole list afterwards.
interface TagList {
  entries: Entry[];
  newestFirst: boolean;
  last: number;
}

function add_tagged(lists: Map<string, TagList>, tag: string, entry: Entry): void {
  const stamp = entry.timestamp || 0;
  const list = lists.get(tag);
  if (!list) {
    lists.set(tag, { entries: [entry], newestFirst: true, last: stamp });
    return;
  }
  list.entries.push(entry);
  if (stamp > list.last) list.newestFirst = false;
  list.last = stamp;
}

// Daily entries by tag, newest first, with the tags that the entries had when read.
export function entries_by_tag(texts: ByDoc<string>, daily: ByDoc<readonly Entry[]>): Map<string, Entry[]> {
  const lists = new Map<string, TagList>();
  for (let i = 0; i < texts.length; i++) {
    const text = texts[i];
    const entries = daily[i];
    if (text === undefined || !entries) continue;
    const tags = tags_of_entries(text, entries);
    for (let j = 0; j < entries.length; j++) for (const tag of tags[j]) add_tagged(lists, tag, entries[j]);
  }
  const tagged = new Map<string, Entry[]>();
  for (const [tag, list] of lists) {
    tagged.set(tag, list.newestFirst ? list.entries : list.entries.sort(compare_newest_first));
  }
  return tagged;
}

// Block ids by path + "#" + id; null marks an id written twice in one file.
export function block_ids(docs: readonly Doc[], daily: ByDoc<readonly Entry[]>): Map<string, Entry | null> {
  const blocks = new Map<string, Entry | null>();
  for (let i = 0; i < docs.length; i++) {
    for (const entry of daily[i] ?? []) {
      if (entry.suffix === '') continue;
      const key = `${docs[i].path}#${entry.suffix.trim()}`;
      blocks.set(key, blocks.has(key) ? null : entry);
    }
  }
  return blocks;
}

// Link lookup tables: the normalised path of every doc, and the normalised file name of
// the first doc with that name (docs come newest first, so the most recent one wins).
// A map read by key alone.
export interface Lookup<V> {
  get(key: string): V | undefined;
}

// A map as it was, under the values set since: an index after a write reads the tables of
// the one before through the few keys the writes changed, rather than copying them.
export class Layered<V> implements Lookup<V> {
  readonly base: ReadonlyMap<string, V>;
  readonly top: ReadonlyMap<string, V>;

  constructor(base: ReadonlyMap<string, V>, top: ReadonlyMap<string, V>) {
    this.base = base;
    this.top = top;
  }

  get(key: string): V | undefined {
    return this.top.get(key) ?? this.base.get(key);
  }
}

// `under` with the values of `set` put over it.
export function layered<V>(under: ReadonlyMap<string, V> | Layered<V>, set: Iterable<[string, V]>): Layered<V> {
  const [base, top] = under instanceof Layered ? [under.base, new Map(under.top)] : [under, new Map<string, V>()];
  for (const [key, value] of set) top.set(key, value);
  return new Layered(base, top);
}

export interface LinkTables {
  byLinkPath: ReadonlyMap<string, Doc> | Layered<Doc>;
  byLinkName: ReadonlyMap<string, Doc> | Layered<Doc>;
  // Keys that more than one doc has, by path or by name: which doc they lead to depends
  // on the order of the docs.
  shared: ReadonlySet<string>;
}

// The keys by which links lead to a doc.
export function doc_link_keys(path: string): [string, string] {
  return [link_key(path), link_key(note_name(path))];
}

export function link_tables(docs: readonly Doc[]): LinkTables {
  const byLinkPath = new Map<string, Doc>();
  const byLinkName = new Map<string, Doc>();
  const shared = new Set<string>();
  for (const doc of docs) {
    const [path, name] = doc_link_keys(doc.path);
    if (byLinkPath.has(path)) shared.add(path);
    byLinkPath.set(path, doc);
    if (!byLinkName.has(name)) byLinkName.set(name, doc);
    else shared.add(name);
  }
  return { byLinkPath, byLinkName, shared };
}

// The tables after docs changed in place, none of whose keys is shared.
export function changed_link_tables(tables: LinkTables, changed: readonly Doc[]): LinkTables {
  const keys = changed.map((doc) => [doc_link_keys(doc.path), doc] as const);
  return {
    byLinkPath: layered(tables.byLinkPath, keys.map(([[path], doc]) => [path, doc])),
    byLinkName: layered(tables.byLinkName, keys.map(([[, name], doc]) => [name, doc])),
    shared: tables.shared,
  };
}

// Every entry by id, in the order of the docs, each note before its daily entries (a
// later entry with the same id replaces an earlier one).
export function all_by_id(notes: NoteEntries, daily: ByDoc<readonly Entry[]>): Map<string, Entry> {
  const all = new Map<string, Entry>();
  for (let i = 0; i < notes.count; i++) {
    const note = notes.at(i);
    all.set(note.id, note);
    const entries = daily[i];
    if (entries) for (const entry of entries) all.set(entry.id, entry);
  }
  return all;
}

// The note entries of docs not daily notes, kept by doc as the daily notes' are, so that
// an index built after a write holds the same entries for the docs it left alone.
const notes_by_doc = new WeakMap<Doc, Entry>();

function note_of(doc: Doc): Entry {
  let note = notes_by_doc.get(doc);
  if (!note) {
    note = entry_from_doc(doc);
    notes_by_doc.set(doc, note);
  }
  return note;
}

// The note entry of every doc, in the order of the docs: those of daily notes are made
// with the index (`dayFiles` holds them), the others when first asked for.
export class NoteEntries {
  readonly #docs: readonly Doc[];
  readonly #notes: Array<Entry | undefined>;

  constructor(docs: readonly Doc[]) {
    this.#docs = docs;
    this.#notes = new Array(docs.length);
  }

  get count(): number {
    return this.#docs.length;
  }

  set(i: number, note: Entry): void {
    this.#notes[i] = note;
  }

  at(i: number): Entry {
    return (this.#notes[i] ??= note_of(this.#docs[i]));
  }
}
