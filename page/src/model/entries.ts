// List items made from docs: one for every note, one for every timestamped entry of a
// daily note, in the form that the native append writes ("- HH:MM:SS text").
import { DailyEntry, type DailyNote, type EntryPlace } from './daily_entry';
import {
  block_id_start,
  body_start,
  entry_text_start,
  fence_marker,
  line_end,
  next_line,
  two_digits,
} from './daily_text';
import { day_clock, local_time } from './days';
import { has_due_marker } from './due_dates';
import { Finder } from './finder';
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

// The key of a time text among the times of one note: hours, minutes, seconds and whether
// the seconds are written ("09:30" and "09:30:00" are different times).
function time_key(h: number, mi: number, s: number, withSeconds: boolean): number {
  return ((h * 100 + mi) * 100 + s) * 2 + (withSeconds ? 1 : 0);
}

function time_key_of(time: string): number {
  const withSeconds = time.length === 8;
  return time_key(two_digits(time, 0), two_digits(time, 3), withSeconds ? two_digits(time, 6) : 0, withSeconds);
}

// How many entries of one note so far have each time text. Notes are mostly written in
// time order, and while no time comes before the one above it, a time can only repeat
// the one just above: the map is only made at the first time that goes back.
class TimeCounts {
  #last = -1;
  #lastCount = 0;
  #seen: Map<number, number> | undefined;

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
        const known = time_key_of(entry.time);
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

function any_within(finders: readonly Finder[], from: number, to: number): boolean {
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
  readonly #times = new TimeCounts();
  readonly #dueMarks: Finder[];
  // Handed to each new entry, which copies it.
  readonly #place: EntryPlace = { start: 0, end: 0, cut: -1, same: 0, undated: false };
  #lastStamp = -Infinity;

  constructor(text: string, path: string, clock: (h: number, mi: number, s: number) => number) {
    this.#note = { path, date: note_name(path), text, cr: text.includes('\r') };
    this.#clock = clock;
    // 月, ">" and the first half of 📅, 📆 and 🗓: a body without them names no due day.
    this.#dueMarks = ['月', '>', '\uD83D'].map((mark) => new Finder(text, mark));
  }

  read(): void {
    const { text, cr } = this.#note;
    let fence = 0;
    for (let start = body_start(text, cr); start <= text.length; ) {
      const end = line_end(text, start, cr);
      const marker = fence_marker(text, start, end);
      const textStart = marker === 0 && fence === 0 ? entry_text_start(text, start, end) : -1;
      if (marker !== 0 && (fence === 0 || fence === marker)) fence = fence === 0 ? marker : 0;
      start = textStart < 0 ? next_line(text, end) : this.#entry(start, end, textStart);
    }
  }

  // Reads the entry whose first line is text[start, end) and whose text begins at
  // `textStart`; answers where the line after the entry starts.
  #entry(start: number, end: number, textStart: number): number {
    const { text, cr } = this.#note;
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
    const withSeconds = textStart - start === 11;
    const h = two_digits(text, start + 2);
    const mi = two_digits(text, start + 5);
    const s = withSeconds ? two_digits(text, start + 8) : 0;
    const place = this.#place;
    place.start = start;
    place.end = lastEnd;
    place.cut = cut;
    place.same = this.#times.add(time_key(h, mi, s, withSeconds), this.entries);
    // The body is the range's text without the indents, so it has no other characters.
    place.undated = !any_within(this.#dueMarks, textStart, bodyEnd);
    const timestamp = this.#clock(h, mi, s);
    this.entries.push(new DailyEntry(this.#note, place, timestamp));
    // Newest first once reversed: no entry older than the one before it.
    if ((timestamp || 0) < this.#lastStamp) this.inOrder = false;
    this.#lastStamp = timestamp || 0;
    return next;
  }
}

function read_entries(text: string, path: string, clock: (h: number, mi: number, s: number) => number): DailyEntries {
  const reader = new DailyReader(text, path, clock);
  reader.read();
  return { text, entries: reader.entries.reverse(), newestFirst: reader.inOrder };
}

// Daily entries of a daily note's text, last in the file first.
export function parse_daily_entries(doc: Doc): Entry[] {
  if (doc.daily === null) return [];
  return read_entries(doc.daily, doc.path, day_clock(note_name(doc.path))).entries;
}

export interface DocEntries {
  note: Entry;
  // A daily note's entries; undefined for other notes.
  daily: DailyEntries | undefined;
}

// `entry_from_doc` and `parse_daily_entries` of one doc, looking at its day only once.
export function read_doc(doc: Doc): DocEntries {
  const name = note_name(doc.path);
  if (doc.daily === null) return { note: note_entry(doc, name, doc.modified), daily: undefined };
  const clock = day_clock(name);
  return { note: note_entry(doc, name, clock(0, 0, 0)), daily: read_entries(doc.daily, doc.path, clock) };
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
