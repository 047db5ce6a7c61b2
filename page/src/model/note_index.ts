// The page's view of the whole notes folder, rebuilt from the snapshot's docs.
import { compare_newest_first } from './days';
import { entry_from_doc, parse_daily_entries } from './entries';
import { link_key, note_name } from './names';
import { build_link_suggester } from './suggester';
import type { Doc, Entry, NoteIndex, Suggester } from './types';

function push(map: Map<string, Entry[]>, key: string, entry: Entry): void {
  const list = map.get(key);
  if (list) list.push(entry);
  else map.set(key, [entry]);
}

// Docs come newest first, so the first doc of a file name is the most recent one.
export function build_note_index(docs: readonly Doc[]): NoteIndex {
  const byLinkPath = new Map<string, Doc>();
  const byLinkName = new Map<string, Doc>();
  for (const doc of docs) {
    byLinkPath.set(link_key(doc.path), doc);
    const name = link_key(note_name(doc.path));
    if (!byLinkName.has(name)) byLinkName.set(name, doc);
  }

  const days = new Map<string, Entry[]>();
  const dayFiles = new Map<string, Entry[]>();
  const tagged = new Map<string, Entry[]>();
  const all = new Map<string, Entry>();
  const byPath = new Map<string, Doc>();
  // Block ids by path + "#" + id; null marks an id written twice in one file.
  const blocks = new Map<string, Entry | null>();

  for (const doc of docs) {
    const note = entry_from_doc(doc);
    byPath.set(doc.path, doc);
    all.set(note.id, note);
    if (doc.daily === null) continue;
    const day = note_name(doc.path);
    push(dayFiles, day, note);
    const entries = parse_daily_entries(doc);
    const known = days.get(day);
    if (known) known.push(...entries);
    else days.set(day, entries);
    for (const entry of entries) {
      all.set(entry.id, entry);
      if (entry.suffix !== '') {
        const key = `${doc.path}#${entry.suffix.trim()}`;
        blocks.set(key, blocks.has(key) ? null : entry);
      }
      for (const tag of entry.tags) push(tagged, tag, entry);
    }
  }
  for (const list of days.values()) list.sort(compare_newest_first);
  for (const list of tagged.values()) list.sort(compare_newest_first);

  const resolve = (link: string): Entry | undefined => {
    const text = link.split('|', 1)[0].trim();
    const hash = text.indexOf('#');
    const name = hash < 0 ? text : text.slice(0, hash);
    const fragment = hash < 0 ? undefined : text.slice(hash + 1).split('#', 1)[0];
    const key = link_key(name);
    const doc = byLinkPath.get(key) ?? byLinkName.get(key);
    if (!doc) return undefined;
    if (doc.daily !== null && fragment !== undefined && fragment.startsWith('^')) {
      return blocks.get(`${doc.path}#${fragment}`) ?? undefined;
    }
    return all.get(doc.path);
  };

  let suggester: Suggester | undefined;
  return {
    days,
    dayFiles,
    tagged,
    all,
    byPath,
    resolve,
    get suggest() {
      suggester ??= build_link_suggester(all, byPath, resolve);
      return suggester;
    },
  };
}
