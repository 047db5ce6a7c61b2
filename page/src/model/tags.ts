// The page's tag grammar: what a tag name is and where a "#" starts one. Tags in fenced
// blocks, inside wiki links and inside inline code spans are text, not tags.
import { translate } from '../i18n/messages';
import { SubstringScanner } from './finder';
import type { Result } from './types';

// Every "#" that may start a tag, with its name; names made only of ASCII digits match
// too (`is_valid_tag` tells them apart). Fences, code spans and links are not looked at:
// this is the grammar of one tag, not the scan of a text (`map_tags`, `tags_of`).
export const tag_pattern = /(?<=^|[\p{White_Space}（(，,]|\]\])#[\p{L}\p{M}\p{N}_/-]+/gmu;

const NAME = /^[\p{L}\p{M}\p{N}_/-]+$/u;
const NAME_RUN = /[\p{L}\p{M}\p{N}_/-]+/uy;
const ASCII_DIGITS = /^[0-9]+$/;
const COLOUR_CODE = /^(?:[0-9a-f]{6}|[0-9a-f]{8})$/i;

export function is_valid_tag(name: string): boolean {
  return NAME.test(name) && !ASCII_DIGITS.test(name);
}

// Unicode White_Space.
export function is_white_space(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0x85) return false;
  return (
    code === 0x85 ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000
  );
}

// A "#" starts a tag at the start of the line, after white space, after an opening
// parenthesis or a comma (each also full width), or directly after a closing "]]".
function may_start_tag(line: string, at: number): boolean {
  if (at === 0) return true;
  const before = line.charCodeAt(at - 1);
  if (before === 0x28 || before === 0x2c || before === 0xff08 || before === 0xff0c) return true;
  if (before === 0x5d) return at >= 2 && line.charCodeAt(at - 2) === 0x5d;
  return is_white_space(before);
}

function is_ascii_name_char(c: number): boolean {
  return (
    (c >= 0x61 && c <= 0x7a) || (c >= 0x41 && c <= 0x5a) || (c >= 0x2f && c <= 0x39) || c === 0x2d || c === 0x5f
  );
}

// End of the tag name that starts at `from` (`from` itself when there is none). ASCII
// names are read here; the first other character hands the rest to the Unicode pattern.
function name_end(line: string, from: number): number {
  let i = from;
  while (i < line.length) {
    const c = line.charCodeAt(i);
    if (c >= 0x80) {
      NAME_RUN.lastIndex = i;
      const m = NAME_RUN.exec(line);
      return m ? i + m[0].length : i;
    }
    if (!is_ascii_name_char(c)) return i;
    i++;
  }
  return i;
}

function all_ascii_digits(line: string, from: number, to: number): boolean {
  for (let i = from; i < to; i++) {
    const c = line.charCodeAt(i);
    if (c < 0x30 || c > 0x39) return false;
  }
  return true;
}

// End of the name of the tag whose "#" is at `at`, or -1 when that "#" starts no valid
// tag; the name ends at `to` at the latest. Names hold no line break, so `text` may be a
// whole text as well as one line.
function tag_end(text: string, at: number, to = text.length): number {
  if (!may_start_tag(text, at)) return -1;
  const end = Math.min(name_end(text, at + 1), to);
  return end > at + 1 && !all_ascii_digits(text, at + 1, end) ? end : -1;
}

// Calls `visit` with the position of the "#" and the name of every valid tag of one
// line, left to right.
export function scan_line_tags(line: string, visit: (at: number, name: string) => void): void {
  for (let at = line.indexOf('#'); at >= 0; at = line.indexOf('#', at + 1)) {
    const end = tag_end(line, at);
    if (end >= 0) visit(at, line.slice(at + 1, end));
  }
}

// JavaScript's \s within a line: what may stand before the marker of a fence line.
function is_pattern_space(c: number): boolean {
  return c === 0xfeff || (c !== 0x85 && is_white_space(c));
}

// The marker ("`" or "~") with which the line text[start, end) opens or closes a fence,
// as a character code; 0 when the line is no fence line.
function fence_at(text: string, start: number, end: number): number {
  let i = start;
  while (i < end && is_pattern_space(text.charCodeAt(i))) i++;
  const c = text.charCodeAt(i);
  if ((c !== 0x60 && c !== 0x7e) || end - i < 3) return 0;
  return text.charCodeAt(i + 1) === c && text.charCodeAt(i + 2) === c ? c : 0;
}

// Where the run of backticks that starts at `at` ends.
function backtick_run_end(text: string, at: number, end: number): number {
  let i = at;
  while (i < end && text.charCodeAt(i) === 0x60) i++;
  return i;
}

// Start of the first run of exactly `size` backticks in text[from, end), or -1.
function closing_run(text: string, from: number, end: number, size: number): number {
  for (let i = from; i < end; i++) {
    if (text.charCodeAt(i) !== 0x60) continue;
    const run = backtick_run_end(text, i, end);
    if (run - i === size) return i;
    i = run;
  }
  return -1;
}

// The place of a tag's "#" and the end of its name.
type TagVisitor = (at: number, end: number) => void;

// The tags of parts of one text, asked for front to back: the tags of every entry of a
// daily note are read in the note's text itself, and each character the scan looks for
// is searched for once per text, not once per entry. Lines break at CR LF, CR or LF; a
// part is read as its own text (its first line starts at `from`, fences are its own).
export class TextTags {
  readonly #text: string;
  readonly #hash: SubstringScanner;
  readonly #tick: SubstringScanner;
  readonly #tildes: SubstringScanner;
  readonly #link: SubstringScanner;
  readonly #linkEnd: SubstringScanner;
  readonly #lf: SubstringScanner;
  readonly #cr: SubstringScanner;

  constructor(text: string) {
    this.#text = text;
    this.#hash = new SubstringScanner(text, '#');
    this.#tick = new SubstringScanner(text, '`');
    this.#tildes = new SubstringScanner(text, '~~~');
    this.#link = new SubstringScanner(text, '[[');
    this.#linkEnd = new SubstringScanner(text, ']]');
    this.#lf = new SubstringScanner(text, '\n');
    this.#cr = new SubstringScanner(text, '\r');
  }

  // Valid tags of text[from, to) outside fences, code spans and wiki links, each once,
  // in order. `from` must not be before the `from` of the previous call.
  of(from: number, to: number): string[] {
    const found: string[] = [];
    const text = this.#text;
    this.visit(from, to, (at, end) => add_once(found, text.slice(at + 1, end)));
    return found;
  }

  // Calls `visit` with the place of the "#" and the end of the name of every valid tag
  // of text[from, to) outside fences, code spans and wiki links, front to back. `from`
  // must not be before the `from` of the previous call.
  visit(from: number, to: number, visit: TagVisitor): void {
    if (!this.#hash.within(from, to)) return;
    // Without backticks, "~~~" or "[[" there is no fence, code span or link to skip.
    if (!this.#tick.within(from, to) && !this.#tildes.within(from, to) && !this.#link.within(from, to)) {
      this.#plain(from, to, visit);
      return;
    }
    const text = this.#text;
    let fence = 0;
    for (let start = from; this.#hash.within(start, to); ) {
      const lf = this.#lf.from(start);
      const cr = this.#cr.from(start);
      const end = Math.min(lf < 0 ? to : lf, cr < 0 ? to : cr, to);
      const marker = fence_at(text, start, end);
      if (marker !== 0 && (fence === 0 || fence === marker)) fence = fence === 0 ? marker : 0;
      else if (fence === 0) this.#line(start, end, visit);
      if (end >= to) break;
      start = end + (text.charCodeAt(end) === 0x0d && text.charCodeAt(end + 1) === 0x0a ? 2 : 1);
    }
  }

  // Tags of every "#" in text[from, to), where nothing is protected.
  #plain(from: number, to: number, visit: TagVisitor): void {
    const text = this.#text;
    for (let at = this.#hash.from(from); at >= 0 && at < to; at = this.#hash.from(at + 1)) {
      const end = tag_end(text, at, to);
      if (end >= 0) visit(at, end);
    }
  }

  // Tags of the line text[start, end) outside code spans (a run of backticks up to the
  // next run of that length) and wiki links ("[[" up to the next "]]"), read from left
  // to right: whichever of "#", "`" and "[[" comes first is dealt with, and the scan goes
  // on after it.
  #line(start: number, end: number, visit: TagVisitor): void {
    const text = this.#text;
    for (let i = start; ; ) {
      const hash = this.#hash.from(i);
      if (hash < 0 || hash >= end) return;
      const tick = this.#tick.within(i, end) ? this.#tick.from(i) : end;
      // A "[[" counts when both brackets are on the line.
      const link = this.#link.within(i, end - 1) ? this.#link.from(i) : end;
      if (hash < tick && hash < link) {
        const nameEnd = tag_end(text, hash, end);
        if (nameEnd >= 0) visit(hash, nameEnd);
        i = nameEnd >= 0 ? nameEnd : hash + 1;
      } else if (tick < link) {
        const run = backtick_run_end(text, tick, end);
        const close = closing_run(text, run, end, run - tick);
        // A run without its closing run is text.
        i = close < 0 ? run : close + (run - tick);
      } else {
        const close = this.#linkEnd.from(link + 2);
        i = close >= 0 && close + 2 <= end ? close + 2 : link + 2;
      }
    }
  }
}

function add_once(found: string[], name: string): void {
  if (!found.includes(name)) found.push(name);
}

export function tags_of(text: string): string[] {
  return new TextTags(text).of(0, text.length);
}

// Names of `a` not in `b`, each once; six or eight hex digits are colour codes.
export function tag_difference(a: readonly string[], b: readonly string[]): string[] {
  const old = new Set(b);
  const out = new Set<string>();
  for (const name of a) {
    if (!old.has(name) && !COLOUR_CODE.test(name)) out.add(name);
  }
  return [...out];
}

export function new_tags(text: string, old = ''): string[] {
  return tag_difference(tags_of(text), tags_of(old));
}

// Calls `replace` with every tag name outside fences, code spans and wiki links: a
// different non-empty answer replaces the name, an empty one removes the "#" and the name
// with one space before them (any other character before them stays).
export function map_tags(text: string, replace: (name: string) => string): string {
  let out = '';
  let copied = 0;
  new TextTags(text).visit(0, text.length, (at, end) => {
    const name = text.slice(at + 1, end);
    const answer = replace(name);
    if (answer === name) return;
    if (answer !== '') {
      out += text.slice(copied, at + 1) + answer;
    } else {
      const cut = at > copied && text.charCodeAt(at - 1) === 0x20 ? at - 1 : at;
      out += text.slice(copied, cut);
    }
    copied = end;
  });
  return copied === 0 ? text : out + text.slice(copied);
}

// Replaces, adds or removes one tag of an entry's body: `old` empty adds `next` at the
// end of the first line, `next` empty removes `old`, and a tag the body already carries
// is not written twice.
export function retag_text(body: string, old: string, next: string): Result<string> {
  if (next !== '' && !is_valid_tag(next)) {
    return { ok: false, error: translate('請使用文字、數字、底線、連字號或斜線命名標籤') };
  }
  if (next === old) return { ok: true, value: body };
  const carried = tags_of(body);
  if (old !== '' && !carried.includes(old)) return { ok: false, error: translate('原標籤已變更，請重新選擇') };
  const drop = next === '' || carried.includes(next);
  if (old !== '') return { ok: true, value: map_tags(body, (name) => (name !== old ? name : drop ? '' : next)) };
  if (drop) return { ok: true, value: body };
  const lineEnd = body.search(/[\r\n]|$/);
  return { ok: true, value: `${body.slice(0, lineEnd)} #${next}${body.slice(lineEnd)}` };
}

export function wiki_link_with_tags(name: string, tags: readonly string[]): string {
  return `[[${name}]]${tags.map((tag) => ` #${tag}`).join('')}`;
}
