// The page's view of the whole notes folder, rebuilt from the snapshot's docs.
import { in_newest_first } from '../time/days';
import { read_daily_doc } from './entries';
import { all_by_id, block_ids, entries_by_tag, link_tables, type LinkTables, NoteEntries } from './index_lookups';
import { link_key } from './names';
import { finish, link_suggester_steps } from './suggester';
import type { Doc, Entry, NoteIndex, Resolve, Suggester } from './types';

function push(map: Map<string, Entry[]>, key: string, entry: Entry): void {
  const list = map.get(key);
  if (list) list.push(entry);
  else map.set(key, [entry]);
}

// Entries by day, newest first, daily files by day and docs by path: what the page shows
// first. The parsed lists of each daily note, kept for the parts made later, are never
// changed; a day that two daily folders hold, or that is out of order, gets a new list.
interface Shown {
  days: Map<string, Entry[]>;
  dayFiles: Map<string, Entry[]>;
  byPath: Map<string, Doc>;
  notes: NoteEntries;
  // By doc, for the daily notes: the entries as parsed and the text they were read from.
  daily: Array<Entry[] | undefined>;
  texts: Array<string | undefined>;
}

function read_shown(docs: readonly Doc[]): Shown {
  const shown: Shown = {
    days: new Map(),
    dayFiles: new Map(),
    byPath: new Map(),
    notes: new NoteEntries(docs),
    daily: new Array(docs.length),
    texts: new Array(docs.length),
  };
  const { days, dayFiles, byPath, notes, daily, texts } = shown;
  // Days whose list is not known to be newest first.
  const unsorted = new Set<string>();
  // One pass over the docs alone, while they are at hand together, then the texts.
  for (const doc of docs) byPath.set(doc.path, doc);
  for (let i = 0; i < docs.length; i++) {
    const doc = docs[i];
    if (doc.daily === null) continue;
    const { note, daily: read } = read_daily_doc(doc, doc.daily);
    notes.set(i, note);
    const day = note.title;
    push(dayFiles, day, note);
    daily[i] = read.entries;
    texts[i] = read.text;
    const known = days.get(day);
    if (known) {
      days.set(day, known.concat(read.entries));
      unsorted.add(day);
    } else {
      days.set(day, read.entries);
      if (!read.newestFirst) unsorted.add(day);
    }
  }
  for (const day of unsorted) {
    const list = days.get(day)!;
    const sorted = in_newest_first(list);
    if (sorted !== list) days.set(day, sorted);
  }
  return shown;
}

// What the page shows first is built here; what only a click or a keystroke needs
// (`tagged`, `all`, the link tables of `resolve`, the suggester) is built on first use
// and then kept.
export function build_note_index(given: readonly Doc[]): NoteIndex {
  // The parts made later read the list of docs as it is now, and the docs and entries,
  // which nobody changes, as they are then.
  const docs = given.slice();
  const { days, dayFiles, byPath, notes, daily, texts } = read_shown(docs);

  let tagged: Map<string, Entry[]> | undefined;
  let all: Map<string, Entry> | undefined;
  const get_all = () => (all ??= all_by_id(notes, daily));
  // A note is found by its path in `all`; a path with "::" could also be the id of a
  // daily entry, which then stands in its place there, and `all` answers.
  let notesByPath: Map<string, Entry> | undefined;
  const note_at = (path: string): Entry | undefined => {
    if (!notesByPath) {
      notesByPath = new Map();
      for (let i = 0; i < notes.count; i++) notesByPath.set(notes.at(i).path, notes.at(i));
      if (docs.some((doc) => doc.path.includes('::'))) notesByPath = get_all();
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

  // The suggester, or the build in progress that `buildSuggester` runs in slices.
  let suggester: Suggester | undefined;
  let building: Generator<void, Suggester> | undefined;
  const steps = () => (building ??= link_suggester_steps(get_all(), byPath, resolve));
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
      suggester ??= finish(steps());
      return suggester;
    },
    buildSuggester() {
      if (suggester) return true;
      const step = steps().next();
      if (step.done) suggester = step.value;
      return step.done === true;
    },
  };
}
