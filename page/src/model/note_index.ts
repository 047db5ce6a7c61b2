// The page's view of the whole notes folder, rebuilt from the snapshot's docs.
import { in_newest_first } from '../time/days';
import { read_daily_doc } from './entries';
import {
  all_by_id,
  block_ids,
  changed_link_tables,
  doc_link_keys,
  entries_by_tag,
  Layered,
  layered,
  link_tables,
  type LinkTables,
  NoteEntries,
} from './index_lookups';
import { link_parts } from './names';
import { finish, link_suggester_steps, updated_suggester } from './suggester';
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

// What an index keeps for the one built after it.
interface Kept {
  docs: readonly Doc[];
  byPath: ReadonlyMap<string, Doc>;
  links: () => LinkTables | undefined;
  // Note entries by path, once made.
  notes: () => ReadonlyMap<string, Entry> | Layered<Entry> | undefined;
  suggester: () => Suggester | undefined;
  // Whether every entry has an id of its own, as far as known.
  uniqueIds: () => boolean | undefined;
}

const kept = new WeakMap<NoteIndex, Kept>();

// The docs of a write, when `docs` is `before` with some docs changed in place (same
// paths, every other doc the same object, in the same order): the changed paths.
const MOST_CHANGED = 64;

function changed_in_place(before: Kept, docs: readonly Doc[], byPath: ReadonlyMap<string, Doc>): Set<string> | undefined {
  if (docs.length !== before.docs.length) return undefined;
  const changed = new Set<string>();
  // The docs left alone are matched, in order, against the list before, where the
  // changed ones are passed over.
  const old = before.docs;
  let j = 0;
  for (const doc of docs) {
    const was = before.byPath.get(doc.path);
    if (!was || doc.path.includes('::')) return undefined;
    if (was !== doc) {
      changed.add(doc.path);
      if (changed.size > MOST_CHANGED) return undefined;
      continue;
    }
    while (j < old.length && old[j] !== doc) {
      if (byPath.get(old[j].path) === old[j]) return undefined;
      j++;
    }
    j++;
  }
  return changed.size === docs.length ? undefined : changed;
}

function unique_ids(entries: readonly Entry[]): boolean {
  return new Set(entries.map((e) => e.id)).size === entries.length;
}

// What an index takes over from the one before a write: the changed paths, the link
// tables updated where their changed keys lead to one doc each, the note entries by path
// and the suggester to update. Made apart, so that the new index holds nothing else of the old one.
interface Carried {
  changed: Set<string>;
  // The link tables, made when first asked for.
  links: (() => LinkTables) | undefined;
  suggester: Suggester | undefined;
  uniqueIds: boolean | undefined;
  notes: ReadonlyMap<string, Entry> | Layered<Entry> | undefined;
}

function carried(previous: NoteIndex | undefined, docs: readonly Doc[], byPath: ReadonlyMap<string, Doc>): Carried | undefined {
  const before = previous && kept.get(previous);
  const changed = before && changed_in_place(before, docs, byPath);
  if (!changed) return undefined;
  const changedDocs = [...changed].map((path) => byPath.get(path)!);
  const tables = before.links();
  const links =
    tables && changedDocs.every((doc) => doc_link_keys(doc.path).every((key) => !tables.shared.has(key)))
      ? () => changed_link_tables(tables, changedDocs)
      : undefined;
  return {
    changed,
    links,
    suggester: links ? before.suggester() : undefined,
    uniqueIds: before.uniqueIds(),
    notes: before.notes(),
  };
}

// What the page shows first is built here; what only a click or a keystroke needs
// (`tagged`, `all`, the link tables of `resolve`, the suggester) is built on first use
// and then kept. Given the index before a write, the parts it had made are updated for
// the docs that the write changed, where that is exact, rather than made anew.
export function build_note_index(given: readonly Doc[], previous?: NoteIndex): NoteIndex {
  // The parts made later read the list of docs as it is now, and the docs and entries,
  // which nobody changes, as they are then.
  const docs = given.slice();
  const { days, dayFiles, byPath, notes, daily, texts } = read_shown(docs);
  const carry = carried(previous, docs, byPath);
  const changed = carry?.changed;
  // Places of docs in the list, looked up as asked for: an update asks for a few.
  const places = new Map<string, number>();
  const order = {
    get(path: string): number | undefined {
      let at = places.get(path);
      if (at === undefined) {
        const doc = byPath.get(path);
        at = doc ? docs.indexOf(doc) : -1;
        places.set(path, at);
      }
      return at < 0 ? undefined : at;
    },
  };
  // A doc's entries in the order of `all`, its note first.
  const entries_of = (path: string): Entry[] => {
    const i = order.get(path)!;
    return [notes.at(i), ...(daily[i] ?? [])];
  };
  // The same for a changed doc, found without the place of every doc.
  const changed_entries = (path: string): Entry[] => {
    const i = docs.indexOf(byPath.get(path)!);
    return [notes.at(i), ...(daily[i] ?? [])];
  };

  let tagged: Map<string, Entry[]> | undefined;
  let all: Map<string, Entry> | undefined;
  let uniqueIds: boolean | undefined;
  if (changed && carry.uniqueIds) uniqueIds = [...changed].every((path) => unique_ids(changed_entries(path)));
  const get_all = () => {
    if (!all) {
      all = all_by_id(notes, daily);
      let count = notes.count;
      for (const list of daily) count += list?.length ?? 0;
      uniqueIds = all.size === count;
    }
    return all;
  };
  // A note is found by its path in `all`; a path with "::" could also be the id of a
  // daily entry, which then stands in its place there, and `all` answers.
  let notesByPath: ReadonlyMap<string, Entry> | Layered<Entry> | undefined =
    carry?.notes && layered(carry.notes, [...carry.changed].map((path) => [path, notes.at(order.get(path)!)]));
  const note_at = (path: string): Entry | undefined => {
    if (!notesByPath) {
      const made = new Map<string, Entry>();
      for (let i = 0; i < notes.count; i++) made.set(notes.at(i).path, notes.at(i));
      notesByPath = docs.some((doc) => doc.path.includes('::')) ? get_all() : made;
    }
    return notesByPath.get(path);
  };

  let links: LinkTables | undefined;
  let carriedLinks = carry?.links;
  const get_links = () => {
    if (!links) {
      links = carriedLinks ? carriedLinks() : link_tables(docs);
      carriedLinks = undefined;
    }
    return links;
  };
  let blocks: Map<string, Entry | null> | undefined;
  const resolve: Resolve = (link) => {
    const { key, fragment } = link_parts(link);
    const { byLinkPath, byLinkName } = get_links();
    const doc = byLinkPath.get(key) ?? byLinkName.get(key);
    if (!doc) return undefined;
    if (doc.daily !== null && fragment !== undefined && fragment.startsWith('^')) {
      blocks ??= block_ids(docs, daily);
      return blocks.get(`${doc.path}#${fragment}`) ?? undefined;
    }
    return note_at(doc.path);
  };
  const link_target = (link: string) => link_parts(link).key;

  // The suggester, or the build in progress that `buildSuggester` runs in slices. One
  // made before a write is updated, when the link tables could be.
  let suggester: Suggester | undefined;
  let building: Generator<void, Suggester> | undefined;
  let earlier = uniqueIds === true ? carry?.suggester : undefined;
  const update = () => {
    if (!earlier || suggester) return;
    suggester = updated_suggester(earlier, {
      paths: changed!,
      entries: entries_of,
      keys: doc_link_keys,
      order,
      byPath,
      resolve,
      linkKey: link_target,
    });
    earlier = undefined;
  };
  const steps = () => (building ??= link_suggester_steps(get_all(), byPath, resolve, link_target));
  // Tables carried over are passed on, made, to the index after this one.
  function get_links_if_made(): LinkTables | undefined {
    return links ?? (carriedLinks ? get_links() : undefined);
  }
  const index: NoteIndex = {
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
      update();
      suggester ??= finish(steps());
      return suggester;
    },
    buildSuggester() {
      update();
      if (suggester) return true;
      const step = steps().next();
      if (step.done) suggester = step.value;
      return step.done === true;
    },
  };
  kept.set(index, {
    docs,
    byPath,
    links: get_links_if_made,
    notes: () => notesByPath,
    suggester: () => suggester,
    uniqueIds: () => uniqueIds,
  });
  return index;
}
