// A timestamped entry of a daily note, made when the index is built and read by views.
import { entry_body, head_end, line_end } from './daily_text';
import { has_due_marker } from './due_dates';
import { tags_of, type TextTags } from './tags';
import { parse_task_box } from './tasks';
import { plain_line, title_of, title_of_line } from './text';
import type { Entry, TaskBox } from './types';

const BLOCK_KEY = /^ \^tm-[\w-]+$/;
const BLOCK_REF = /^ \^tm-ref-[0-9a-f]{16}$/;
const LINK_START = /^!?\[\[((?:(?!\]\])[^|\n])+)(?:\||\]\])/;

// The daily note that entries are read from, shared by all of its entries.
export interface DailyNote {
  readonly path: string;
  readonly date: string;
  readonly text: string;
  // Whether the text has any CR.
  readonly cr: boolean;
}

// Where an entry is in its note's text, as it was read.
export interface EntryPlace {
  // The entry's first character, and the end of its last line.
  start: number;
  end: number;
  // Where its block id begins; -1 without one.
  cut: number;
  // How many earlier entries of the note have the same time text.
  same: number;
  // Whether the body surely names no due day: the text showed none of the characters
  // that a due date needs.
  undated: boolean;
  // Whether the body surely holds no link: the text showed no "[[" in it.
  unlinked: boolean;
}

// The key that makes an entry's id: its own " ^tm-" block id, else its time, counted
// among earlier entries with the same time text ("09:30@1"), so that adding a block
// reference never changes an id.
function entry_key(time: string, suffix: string, same: number): string {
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

// What a daily entry makes on first read, kept for the next (but the id).
class Made {
  time: string | undefined;
  body: string | undefined;
  suffix: string | undefined;
  tags: string[] | undefined;
  continuation: string | undefined;
  task: TaskBox | undefined | null = null;
}

// Gives an object an own value for a field that its class otherwise works out.
function assign_own(target: object, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
}

// A daily entry. The index is rebuilt from every entry of every daily note, while views
// read the few rows they show, so an entry is made small, of its place in the note's text
// and its timestamp (which the index sorts by), and everything else is made on first
// read: the texts - `id`, `time`, `body`, `suffix` - are cut from the note's text, `tags`
// are read from it, and `title`, `link`, `continuation` and `task` are worked out from
// the body; `path`, `date`, `start` and `end` are read from the note and the place. They
// read and assign like plain fields, with the values they would have had from the start;
// being getters of the class, they are not own properties, so a plain copy of an entry is
// made with `plain_entry`, not by spreading (JSON.stringify gives all fields).
export class DailyEntry implements Entry {
  readonly #note: DailyNote;
  readonly #start: number;
  readonly #end: number;
  readonly #cut: number;
  readonly #same: number;
  #undated: boolean;
  #unlinked: boolean;
  // Kept apart from the rest: every id and link is read when the index's lookups are
  // built, which makes the rest for few entries. null: not made yet.
  #id: string | undefined;
  // The time as read, which the id and every check for a daily entry read.
  #readTime: string | undefined;
  #link: string | undefined | null = null;
  #title: string | undefined;
  #made: Made | undefined;

  constructor(
    note: DailyNote,
    place: EntryPlace,
    public timestamp: number,
  ) {
    this.#note = note;
    this.#start = place.start;
    this.#end = place.end;
    this.#cut = place.cut;
    this.#same = place.same;
    this.#undated = place.undated;
    this.#unlinked = place.unlinked;
  }

  get #m(): Made {
    return (this.#made ??= new Made());
  }

  get path(): string {
    return this.#note.path;
  }
  set path(value: string) {
    assign_own(this, 'path', value);
  }
  get date(): string {
    return this.#note.date;
  }
  set date(value: string) {
    assign_own(this, 'date', value);
  }
  get start(): number {
    return this.#start;
  }
  set start(value: number) {
    assign_own(this, 'start', value);
  }
  get end(): number {
    return this.#end;
  }
  set end(value: number) {
    assign_own(this, 'end', value);
  }

  // The id is made of the time and the suffix as read: it is fixed before either changes.
  get id(): string {
    return (this.#id ??= `${this.#note.path}::${entry_key(this.#read_time(), this.#read_suffix(), this.#same)}`);
  }
  set id(value: string) {
    this.#id = value;
  }
  get time(): string {
    return this.#made?.time ?? this.#read_time();
  }
  set time(value: string) {
    void this.id;
    this.#m.time = value;
  }
  get suffix(): string {
    return this.#made?.suffix ?? this.#read_suffix();
  }
  set suffix(value: string) {
    void this.id;
    this.#m.suffix = value;
  }
  get body(): string {
    const made = this.#m;
    if (made.body === undefined) {
      const { text, cr } = this.#note;
      made.body = entry_body(text, head_end(text, this.#start), this.#body_end(), cr);
    }
    return made.body;
  }
  // The tags are those of the body as read: they are fixed before it changes.
  set body(value: string) {
    void this.tags;
    this.#m.body = value;
    this.#undated = false;
    this.#unlinked = false;
  }
  get tags(): string[] {
    return (this.#m.tags ??= tags_of(this.body));
  }
  set tags(value: string[]) {
    this.#m.tags = value;
  }

  // The tags of the body as read, found with the scanner of the note's text (which reads
  // the note's entries in file order), whatever was assigned to `tags` since.
  read_tags(scanner: TextTags): string[] {
    return scanner.of(head_end(this.#note.text, this.#start), this.#body_end());
  }

  get title(): string {
    return (this.#title ??= this.#made?.body !== undefined ? title_of(this.#made.body) : this.#read_title());
  }
  set title(value: string) {
    this.#title = value;
  }
  get link(): string | undefined {
    if (this.#link === null) this.#link = this.#unlinked || !this.#may_start_with_link() ? undefined : link_of(this.body);
    return this.#link;
  }
  set link(value: string | undefined) {
    this.#link = value;
  }
  get continuation(): string {
    return (this.#m.continuation ??= continuation_of(this.body));
  }
  set continuation(value: string | undefined) {
    this.#m.continuation = value ?? '';
  }
  get task(): TaskBox | undefined {
    const made = this.#m;
    if (made.task === null) made.task = parse_task_box(this.body);
    return made.task;
  }
  set task(value: TaskBox | undefined) {
    this.#m.task = value;
  }

  // Whether the body may name a due day; false only when it surely names none.
  may_name_due_day(): boolean {
    return !this.#undated && has_due_marker(this.body);
  }

  toJSON(): Entry {
    return plain_entry(this);
  }

  #body_end(): number {
    return this.#cut < 0 ? this.#end : this.#cut;
  }

  #read_time(): string {
    const text = this.#note.text;
    return (this.#readTime ??= text.slice(this.#start + 2, head_end(text, this.#start) - 1));
  }

  // Whether the body as read may start with a link, as one that is a link does: false
  // when its first character after spaces and line breaks is a visible one of ASCII
  // other than "[" and "!" (every other character leaves the answer to the body).
  #may_start_with_link(): boolean {
    if (this.#made?.body !== undefined) return true;
    const text = this.#note.text;
    const end = this.#body_end();
    let i = head_end(text, this.#start);
    let c = text.charCodeAt(i);
    while (i < end && (c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d)) c = text.charCodeAt(++i);
    return i >= end || c <= 0x20 || c >= 0x7f || c === 0x5b || c === 0x21;
  }

  // The title of the body as read. A body whose first character is visible has its first
  // line as the one that counts, which is read from the text without making the body.
  #read_title(): string {
    const { text, cr } = this.#note;
    const from = head_end(text, this.#start);
    const end = this.#body_end();
    const first = text.charCodeAt(from);
    if (from >= end || !(first > 0x20 && first < 0x85)) return title_of(this.body);
    return title_of_line(text.slice(from, Math.min(end, line_end(text, from, cr))));
  }

    #read_suffix(): string {
    return this.#cut < 0 ? '' : this.#note.text.slice(this.#cut, this.#end);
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
