// List items made from docs: one for every note, one for every timestamped entry of a
// daily note, in the form that the native append writes ("- HH:MM:SS text").
import { day_clock, local_time } from './days';
import { note_name } from './names';
import { tags_of } from './tags';
import { parse_task_box } from './tasks';
import { plain_line, title_of } from './text';
import type { Doc, Entry, TaskBox } from './types';

const FRONT_MATTER_OPEN = /^\uFEFF?---[ \t]*$/;
const FRONT_MATTER_CLOSE = /^(?:---|\.\.\.)[ \t]*$/;
const FENCE = /^ {0,3}(```|~~~)/;
const BLOCK_ID = /^ \^(?:tm-[\w-]+|[A-Za-z0-9-]+)[ \t]*$/;
const BLOCK_KEY = /^ \^tm-[\w-]+$/;
const BLOCK_REF = /^ \^tm-ref-[0-9a-f]{16}$/;
const LINK_START = /^!?\[\[((?:(?!\]\])[^|\n])+)(?:\||\]\])/;

export function entry_from_doc(doc: Doc): Entry {
  const name = note_name(doc.path);
  return {
    id: doc.path,
    path: doc.path,
    title: name,
    tags: doc.tags,
    time: '',
    date: '',
    timestamp: doc.daily === null ? doc.modified : local_time(name),
    body: doc.excerpt,
    start: -1,
    end: -1,
    suffix: '',
  };
}

interface Lines {
  starts: number[];
  // End of each line, before its line break.
  ends: number[];
}

// Lines end at CR LF, CR or LF.
function split_lines(text: string): Lines {
  const starts: number[] = [];
  const ends: number[] = [];
  let start = 0;
  if (!text.includes('\r')) {
    for (let nl = text.indexOf('\n'); nl >= 0; nl = text.indexOf('\n', start)) {
      starts.push(start);
      ends.push(nl);
      start = nl + 1;
    }
  } else {
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c !== 0x0a && c !== 0x0d) continue;
      starts.push(start);
      ends.push(i);
      if (c === 0x0d && text.charCodeAt(i + 1) === 0x0a) i++;
      start = i + 1;
    }
  }
  starts.push(start);
  ends.push(text.length);
  return { starts, ends };
}

function first_body_line(text: string, { starts, ends }: Lines): number {
  if (!FRONT_MATTER_OPEN.test(text.slice(starts[0], ends[0]))) return 0;
  for (let i = 1; i < starts.length; i++) {
    if (FRONT_MATTER_CLOSE.test(text.slice(starts[i], ends[i]))) return i + 1;
  }
  return 0;
}

// The fence marker that a line opens or closes a block with, if any. Nearly no line is
// a fence, so the first characters are looked at before the pattern runs.
function fence_marker(text: string, start: number, end: number): string | undefined {
  let i = start;
  while (i < end && i - start < 3 && text.charCodeAt(i) === 0x20) i++;
  const c = text.charCodeAt(i);
  if (c !== 0x60 && c !== 0x7e) return undefined;
  return FENCE.exec(text.slice(start, end))?.[1];
}

function digit(text: string, at: number): number {
  const c = text.charCodeAt(at) - 0x30;
  return c >= 0 && c <= 9 ? c : -1;
}

function two_digits(text: string, at: number): number {
  const tens = digit(text, at);
  const ones = digit(text, at + 1);
  return tens < 0 || ones < 0 ? -1 : tens * 10 + ones;
}

interface Head {
  time: string;
  h: number;
  mi: number;
  s: number;
  // Where the entry text begins, after "- ", the time and one space.
  text: number;
}

// "- HH:MM " or "- HH:MM:SS " at the start of a line.
function entry_head(text: string, at: number, end: number): Head | undefined {
  if (end - at < 8 || text.charCodeAt(at) !== 0x2d || text.charCodeAt(at + 1) !== 0x20) return undefined;
  const h = two_digits(text, at + 2);
  const mi = two_digits(text, at + 5);
  if (h < 0 || text.charCodeAt(at + 4) !== 0x3a || mi < 0) return undefined;
  if (text.charCodeAt(at + 7) === 0x20) return { time: text.slice(at + 2, at + 7), h, mi, s: 0, text: at + 8 };
  const s = two_digits(text, at + 8);
  if (text.charCodeAt(at + 7) !== 0x3a || s < 0 || end - at < 11 || text.charCodeAt(at + 10) !== 0x20) {
    return undefined;
  }
  return { time: text.slice(at + 2, at + 10), h, mi, s, text: at + 11 };
}

function is_id_char(c: number): boolean {
  return (
    (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a) || c === 0x2d || c === 0x5f
  );
}

// Where the block id at the very end of an entry begins: a space and "^" at or after
// `from`, id characters, then only spaces or tabs up to `end`; -1 when there is none.
// Looks backwards from the end, so that only the last few characters are read.
function block_id_start(text: string, from: number, end: number): number {
  let i = end;
  while (i > from && (text.charCodeAt(i - 1) === 0x20 || text.charCodeAt(i - 1) === 0x09)) i--;
  while (i > from && is_id_char(text.charCodeAt(i - 1))) i--;
  if (i - 2 < from || text.charCodeAt(i - 1) !== 0x5e || text.charCodeAt(i - 2) !== 0x20) return -1;
  return BLOCK_ID.test(text.slice(i - 2, end)) ? i - 2 : -1;
}

// The key that makes an entry's id: its own " ^tm-" block id, else its time, counted
// among earlier entries of the same time ("09:30@1"), so that adding a block reference
// never changes an id.
function entry_key(time: string, suffix: string, earlier: Map<string, number>): string {
  const same = earlier.get(time) ?? 0;
  earlier.set(time, same + 1);
  if (suffix !== '' && BLOCK_KEY.test(suffix) && !BLOCK_REF.test(suffix)) return suffix;
  return same === 0 ? time : `${time}@${same}`;
}

function link_of(body: string): string | undefined {
  if (!body.includes('[[')) return undefined;
  const trimmed = body.trim();
  if (trimmed.includes('\n')) return undefined;
  return LINK_START.exec(trimmed)?.[1];
}

function continuation_of(body: string): string {
  const first = body.indexOf('\n');
  if (first < 0) return '';
  return body
    .slice(first + 1)
    .split('\n')
    .map(plain_line)
    .join('\n')
    .trimEnd();
}

// A daily entry. The fields made from the body alone - `title`, `link`,
// `continuation`, `task` - are worked out on first read: the index is rebuilt from
// every entry of every daily note, while views read them for the few rows they show.
// They read and assign like plain fields; being getters of the class, they are not own
// properties, so a plain copy of an entry is made with `plain_entry`, not by spreading
// (JSON.stringify gives all fields).
export class DailyEntry implements Entry {
  #title: string | undefined;
  #link: string | undefined | null = null;
  #continuation: string | undefined;
  #task: TaskBox | undefined | null = null;

  constructor(
    public id: string,
    public path: string,
    public tags: string[],
    public time: string,
    public date: string,
    public timestamp: number,
    public body: string,
    public start: number,
    public end: number,
    public suffix: string,
  ) {}

  get title(): string {
    return (this.#title ??= title_of(this.body));
  }
  set title(value: string) {
    this.#title = value;
  }
  get link(): string | undefined {
    if (this.#link === null) this.#link = link_of(this.body);
    return this.#link;
  }
  set link(value: string | undefined) {
    this.#link = value;
  }
  get continuation(): string {
    return (this.#continuation ??= continuation_of(this.body));
  }
  set continuation(value: string | undefined) {
    this.#continuation = value ?? '';
  }
  get task(): TaskBox | undefined {
    if (this.#task === null) this.#task = parse_task_box(this.body);
    return this.#task;
  }
  set task(value: TaskBox | undefined) {
    this.#task = value;
  }

  toJSON(): Entry {
    return plain_entry(this);
  }
}

// Every field of an entry as an own property of a new object.
export function plain_entry(entry: Entry): Entry {
  const { id, path, title, tags, time, date, timestamp, body, start, end, suffix } = entry;
  const plain: Entry = { id, path, title, tags, time, date, timestamp, body, start, end, suffix };
  if (entry.link !== undefined) plain.link = entry.link;
  if (entry.continuation !== undefined) plain.continuation = entry.continuation;
  if (entry.task !== undefined) plain.task = entry.task;
  return plain;
}

// Daily entries of a daily note's text, last in the file first.
export function parse_daily_entries(doc: Doc): Entry[] {
  const text = doc.daily;
  if (text === null) return [];
  const path = doc.path;
  const date = note_name(path);
  const clock = day_clock(date);
  const lines = split_lines(text);
  const { starts, ends } = lines;
  const entries: Entry[] = [];
  const earlier = new Map<string, number>();
  let fence = '';
  for (let i = first_body_line(text, lines); i < starts.length; i++) {
    const start = starts[i];
    const marker = fence_marker(text, start, ends[i]);
    if (marker !== undefined && (fence === '' || fence === marker)) {
      fence = fence === '' ? marker : '';
      continue;
    }
    if (fence !== '') continue;
    const head = entry_head(text, start, ends[i]);
    if (!head) continue;
    let last = i;
    while (last + 1 < starts.length && text.startsWith('  ', starts[last + 1])) last++;
    const end = ends[last];
    const cut = block_id_start(text, last === i ? head.text : starts[last] + 2, end);
    const suffix = cut < 0 ? '' : text.slice(cut, end);
    const bodyEnd = cut < 0 ? end : cut;
    let body: string;
    if (last === i) {
      body = text.slice(head.text, bodyEnd);
    } else {
      const parts = [text.slice(head.text, ends[i])];
      for (let j = i + 1; j < last; j++) parts.push(text.slice(starts[j] + 2, ends[j]));
      parts.push(text.slice(starts[last] + 2, bodyEnd));
      body = parts.join('\n');
    }
    entries.push(
      new DailyEntry(
        `${path}::${entry_key(head.time, suffix, earlier)}`,
        path,
        tags_of(body),
        head.time,
        date,
        clock(head.h, head.mi, head.s),
        body,
        start,
        end,
        suffix,
      ),
    );
    i = last;
  }
  return entries.reverse();
}
