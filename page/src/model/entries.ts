// List items made from docs: one for every note, one for every timestamped entry of a
// daily note, in the form that the native append writes ("- HH:MM:SS text").
import { DailyEntry, type DailyNote, type EntryPlace } from './daily_entry';
import {
  block_id_start,
  body_start,
  entry_head,
  fence_marker,
  key_has_seconds,
  key_hours,
  key_minutes,
  key_seconds,
  line_end,
  next_line,
} from './daily_text';
import { day_clock, local_time } from '../time/days';
import { has_due_marker } from './due_dates';
import { SubstringScanner } from './finder';
import { note_name } from './names';
import { TextTags } from './tags';
import type { Doc, Entry } from './types';

export { DailyEntry, plain_entry } from './daily_entry';

function note_entry(doc: Doc, name: string, timestamp: number): Entry {
  return {
    id: doc.path,
    path: doc.path,
    title: name,
    tags: doc.tags,
    time: '',
    date: '',
    timestamp,
    body: doc.excerpt,
    start: -1,
    end: -1,
    suffix: '',
  };
}

export function entry_from_doc(doc: Doc): Entry {
  const name = note_name(doc.path);
  return note_entry(doc, name, doc.daily === null ? doc.modified : local_time(name));
}

// How many entries of one note so far have each time text (by time key). Notes are
// mostly written in time order, and while no time comes before the one above it, a time
// can only repeat the one just above: the map is only made at the first time that goes
// back, from the entries read so far.
class TimeCounts {
  readonly #text: string;
  #last = -1;
  #lastCount = 0;
  #seen: Map<number, number> | undefined;

  constructor(text: string) {
    this.#text = text;
  }

  // The count of `key` before this entry; `earlier` are the entries before it.
  add(key: number, earlier: readonly Entry[]): number {
    if (!this.#seen) {
      if (key > this.#last) {
        this.#last = key;
        this.#lastCount = 1;
        return 0;
      }
      if (key === this.#last) return this.#lastCount++;
      this.#seen = new Map();
      for (const entry of earlier) {
        const known = entry_head(this.#text, entry.start, this.#text.length);
        this.#seen.set(known, (this.#seen.get(known) ?? 0) + 1);
      }
    }
    const same = this.#seen.get(key) ?? 0;
    this.#seen.set(key, same + 1);
    return same;
  }
}

export interface DailyEntries {
  // The text they were read from.
  text: string;
  // Last in the file first.
  entries: Entry[];
  // Whether that order is newest first already, as when the note is in time order.
  newestFirst: boolean;
}

function any_within(finders: readonly SubstringScanner[], from: number, to: number): boolean {
  for (const finder of finders) if (finder.within(from, to)) return true;
  return false;
}

// Reads the entries of one daily note's text front to back, in place: entries keep
// positions in the text, not pieces of it, and the characters that due dates need are
// searched for in the whole text rather than in each entry.
class DailyReader {
  readonly entries: Entry[] = [];
  inOrder = true;
  readonly #note: DailyNote;
  readonly #clock: (h: number, mi: number, s: number) => number;
  readonly #times: TimeCounts;
  readonly #dueMarks: SubstringScanner[];
  readonly #links: SubstringScanner;
  // Handed to each new entry, which copies it.
  readonly #place: EntryPlace = { start: 0, end: 0, cut: -1, same: 0, undated: false, unlinked: false };
  #lastStamp = -Infinity;

  constructor(note: DailyNote, clock: (h: number, mi: number, s: number) => number) {
    const text = note.text;
    this.#note = note;
    this.#clock = clock;
    this.#times = new TimeCounts(text);
    // 月, ">" and the first half of 📅, 📆 and 🗓: a body without them names no due day.
    this.#dueMarks = ['月', '>', '\uD83D'].map((mark) => new SubstringScanner(text, mark));
    this.#links = new SubstringScanner(text, '[[');
  }

  read(): void {
    const { text, cr } = this.#note;
    let fence = 0;
    for (let start = body_start(text, cr); start <= text.length; ) {
      const end = line_end(text, start, cr);
      const marker = fence_marker(text, start, end);
      const key = marker === 0 && fence === 0 ? entry_head(text, start, end) : -1;
      if (marker !== 0 && (fence === 0 || fence === marker)) fence = fence === 0 ? marker : 0;
      start = key < 0 ? next_line(text, end) : this.#entry(start, end, key);
    }
  }

  // Reads the entry whose first line is text[start, end), with the time key `key`;
  // answers where the line after the entry starts.
  #entry(start: number, end: number, key: number): number {
    const { text, cr } = this.#note;
    const textStart = start + (key_has_seconds(key) ? 11 : 8);
    let lastStart = start;
    let lastEnd = end;
    let next = next_line(text, end);
    // Lines that start with two spaces belong to the entry.
    while (text.charCodeAt(next) === 0x20 && text.charCodeAt(next + 1) === 0x20) {
      lastStart = next;
      lastEnd = line_end(text, next, cr);
      next = next_line(text, lastEnd);
    }
    const cut = block_id_start(text, lastStart === start ? textStart : lastStart + 2, lastEnd);
    const bodyEnd = cut < 0 ? lastEnd : cut;
    const place = this.#place;
    place.start = start;
    place.end = lastEnd;
    place.cut = cut;
    place.same = this.#times.add(key, this.entries);
    // The body is the range's text without the indents, so it has no other characters.
    place.undated = !any_within(this.#dueMarks, textStart, bodyEnd);
    place.unlinked = !this.#links.within(textStart, bodyEnd);
    const timestamp = this.#clock(key_hours(key), key_minutes(key), key_seconds(key));
    this.entries.push(new DailyEntry(this.#note, place, timestamp));
    // Newest first once reversed: no entry older than the one before it.
    if ((timestamp || 0) < this.#lastStamp) this.inOrder = false;
    this.#lastStamp = timestamp || 0;
    return next;
  }
}

// The entries of the daily note `path` of the day `date`, whose text is `text`; `clock`
// is `day_clock` of that day.
function read_entries(
  text: string,
  path: string,
  date: string,
  clock: (h: number, mi: number, s: number) => number,
): DailyEntries {
  const reader = new DailyReader({ path, date, text, cr: text.includes('\r') }, clock);
  reader.read();
  return { text, entries: reader.entries.reverse(), newestFirst: reader.inOrder };
}

// Daily entries of a daily note's text, last in the file first.
export function parse_daily_entries(doc: Doc): Entry[] {
  if (doc.daily === null) return [];
  const date = note_name(doc.path);
  return read_entries(doc.daily, doc.path, date, day_clock(date)).entries;
}

export interface DailyDoc {
  // The entry of the daily note as a whole.
  note: Entry;
  daily: DailyEntries;
}

// Daily notes as read, by their doc: a write answers one new doc and the index is built
// again from the others as they are, so each of them is read once, not on every write.
// Nothing changes a doc or the entries read from it.
const read_docs = new WeakMap<Doc, { text: string; read: DailyDoc }>();

// `entry_from_doc` and `parse_daily_entries` of a daily note, looking at its day only once.
export function read_daily_doc(doc: Doc, text: string): DailyDoc {
  const known = read_docs.get(doc);
  if (known && known.text === text) return known.read;
  const name = note_name(doc.path);
  const clock = day_clock(name);
  const read = { note: note_entry(doc, name, clock(0, 0, 0)), daily: read_entries(text, doc.path, name, clock) };
  read_docs.set(doc, { text, read });
  return read;
}

// The entries of a daily note as the note index reads them (the same objects), newest
// first; none for other notes.
export function daily_entries(doc: Doc): readonly Entry[] {
  return doc.daily === null ? [] : read_daily_doc(doc, doc.daily).daily.entries;
}

// The tags of every entry of one daily note's text as parsed (last in the file first),
// read from the text in one pass.
export function tags_of_entries(text: string, entries: readonly Entry[]): string[][] {
  const scanner = new TextTags(text);
  const tags: string[][] = new Array(entries.length);
  for (let i = entries.length - 1; i >= 0; i--) {
    const entry = entries[i];
    tags[i] = entry instanceof DailyEntry ? entry.read_tags(scanner) : entry.tags;
  }
  return tags;
}

// Whether an entry's body may name a due day: false only when it surely names none.
export function may_name_due_day(entry: Entry): boolean {
  return entry instanceof DailyEntry ? entry.may_name_due_day() : has_due_marker(entry.body);
}
