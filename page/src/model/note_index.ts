// The page's view of the whole notes folder, rebuilt from the snapshot's docs.
import { compare_newest_first, in_newest_first } from './days';
import { read_doc, tags_of_entries } from './entries';
import { link_key, note_name } from './names';
import { build_link_suggester } from './suggester';
import type { Doc, Entry, NoteIndex, Resolve, Suggester } from './types';

function push(map: Map<string, Entry[]>, key: string, entry: Entry): void {
  const list = map.get(key);
  if (list) list.push(entry);
  else map.set(key, [entry]);
}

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
function entries_by_tag(texts: ReadonlyArray<string | undefined>, daily: ReadonlyArray<readonly Entry[] | undefined>) {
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
function block_ids(docs: readonly Doc[], daily: ReadonlyArray<readonly Entry[] | undefined>): Map<string, Entry | null> {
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
interface LinkTables {
  byLinkPath: Map<string, Doc>;
  byLinkName: Map<string, Doc>;
}

function link_tables(docs: readonly Doc[]): LinkTables {
  const byLinkPath = new Map<string, Doc>();
  const byLinkName = new Map<string, Doc>();
  for (const doc of docs) {
    byLinkPath.set(link_key(doc.path), doc);
    const name = link_key(note_name(doc.path));
    if (!byLinkName.has(name)) byLinkName.set(name, doc);
  }
  return { byLinkPath, byLinkName };
}

// Every entry by id, in the order of the docs, each note before its daily entries (a
// later entry with the same id replaces an earlier one).
function all_by_id(notes: readonly Entry[], daily: ReadonlyArray<readonly Entry[] | undefined>): Map<string, Entry> {
  const all = new Map<string, Entry>();
  for (let i = 0; i < notes.length; i++) {
    all.set(notes[i].id, notes[i]);
    const entries = daily[i];
    if (entries) for (const entry of entries) all.set(entry.id, entry);
  }
  return all;
}

// What the page shows first - entries by day, daily files by day, docs by path - is
// built here; what only a click or a keystroke needs (`tagged`, `all`, the link tables
// of `resolve`, the suggester) is built on first use and then kept.
export function build_note_index(given: readonly Doc[]): NoteIndex {
  // The parts made later read the list of docs as it is now, and the entries, which
  // nobody changes, as they are then.
  const docs = given.slice();
  const days = new Map<string, Entry[]>();
  const dayFiles = new Map<string, Entry[]>();
  const byPath = new Map<string, Doc>();
  // Days whose list is not known to be newest first.
  const unsorted = new Set<string>();
  // Note entries in the order of the docs, and the daily entries of each daily note
  // (last in the file first, as parsed; the lists in `days` are sorted copies).
  const notes: Entry[] = new Array(docs.length);
  const daily: Array<Entry[] | undefined> = new Array(docs.length);
  const texts: Array<string | undefined> = new Array(docs.length);

  // One pass over the docs alone, while they are at hand together, then the texts.
  for (const doc of docs) byPath.set(doc.path, doc);
  for (let i = 0; i < docs.length; i++) {
    const doc = docs[i];
    const read = read_doc(doc);
    const note = read.note;
    notes[i] = note;
    if (!read.daily) continue;
    const day = note.title;
    push(dayFiles, day, note);
    const { text, entries, newestFirst } = read.daily;
    daily[i] = entries;
    texts[i] = text;
    const known = days.get(day);
    if (known) {
      // Several daily folders hold this day: one new list, the parsed ones stay as they are.
      days.set(day, known.concat(entries));
      unsorted.add(day);
    } else {
      days.set(day, entries);
      if (!newestFirst) unsorted.add(day);
    }
  }
  for (const day of unsorted) {
    const list = days.get(day)!;
    const sorted = in_newest_first(list);
    if (sorted !== list) days.set(day, sorted);
  }

  let tagged: Map<string, Entry[]> | undefined;
  let all: Map<string, Entry> | undefined;
  const get_all = () => (all ??= all_by_id(notes, daily));
  // A note is found by its path in `all`; a path with "::" could also be the id of a
  // daily entry, which then stands in its place there, and `all` answers.
  let notesByPath: Map<string, Entry> | undefined;
  const note_at = (path: string): Entry | undefined => {
    if (!notesByPath) {
      notesByPath = new Map();
      for (const note of notes) notesByPath.set(note.path, note);
      if (notes.some((note) => note.path.includes('::'))) notesByPath = get_all();
    }
    return notesByPath.get(path);
  };

  let links: LinkTables | undefined;
  let blocks: Map<string, Entry | null> | undefined;
  const resolve: Resolve = (link) => {
    const text = link.split('|', 1)[0].trim();
    const hash = text.indexOf('#');
    const name = hash < 0 ? text : text.slice(0, hash);
    const fragment = hash < 0 ? undefined : text.slice(hash + 1).split('#', 1)[0];
    const key = link_key(name);
    links ??= link_tables(docs);
    const doc = links.byLinkPath.get(key) ?? links.byLinkName.get(key);
    if (!doc) return undefined;
    if (doc.daily !== null && fragment !== undefined && fragment.startsWith('^')) {
      blocks ??= block_ids(docs, daily);
      return blocks.get(`${doc.path}#${fragment}`) ?? undefined;
    }
    return note_at(doc.path);
  };

  let suggester: Suggester | undefined;
  return {
    days,
    dayFiles,
    get tagged() {
      return (tagged ??= entries_by_tag(texts, daily));
    },
    get all() {
      return get_all();
    },
    byPath,
    resolve,
    get suggest() {
      suggester ??= build_link_suggester(get_all(), byPath, resolve);
      return suggester;
    },
  };
}
