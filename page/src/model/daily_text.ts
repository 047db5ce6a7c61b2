// The daily note form read in place: lines, front matter, fences, entry heads and block
// ids, as positions in the note's text, so that reading a note cuts nothing out of it.

const FRONT_MATTER_OPEN = /^\uFEFF?---[ \t]*$/;
const FRONT_MATTER_CLOSE = /^(?:---|\.\.\.)[ \t]*$/;
const BLOCK_ID = /^ \^(?:tm-[\w-]+|[A-Za-z0-9-]+)[ \t]*$/;

// Where the line that starts at `from` ends, before its line break. Lines end at CR LF,
// CR or LF; `cr` tells whether the text has any CR at all.
export function line_end(text: string, from: number, cr: boolean): number {
  if (!cr) {
    const nl = text.indexOf('\n', from);
    return nl < 0 ? text.length : nl;
  }
  for (let i = from; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x0a || c === 0x0d) return i;
  }
  return text.length;
}

// Start of the line after the one that ends at `end`; past the text's length after the
// last line (the text after a final line break is one more, empty, line).
export function next_line(text: string, end: number): number {
  return end + (text.charCodeAt(end) === 0x0d && text.charCodeAt(end + 1) === 0x0a ? 2 : 1);
}

// Where the scan for entries starts: after the front matter, if the text has one.
export function body_start(text: string, cr: boolean): number {
  const c = text.charCodeAt(0);
  if (c !== 0x2d && c !== 0xfeff) return 0;
  const firstEnd = line_end(text, 0, cr);
  if (!FRONT_MATTER_OPEN.test(text.slice(0, firstEnd))) return 0;
  for (let start = next_line(text, firstEnd); start <= text.length; ) {
    const end = line_end(text, start, cr);
    if (FRONT_MATTER_CLOSE.test(text.slice(start, end))) return next_line(text, end);
    start = next_line(text, end);
  }
  return 0;
}

// The fence marker ("`" or "~" as a character code) that the line text[start, end) opens
// or closes a fenced block with: at most three spaces, then three of the marker; else 0.
export function fence_marker(text: string, start: number, end: number): number {
  let i = start;
  while (i < end && i - start < 3 && text.charCodeAt(i) === 0x20) i++;
  const c = text.charCodeAt(i);
  if ((c !== 0x60 && c !== 0x7e) || end - i < 3) return 0;
  return text.charCodeAt(i + 1) === c && text.charCodeAt(i + 2) === c ? c : 0;
}

function digit(text: string, at: number): number {
  const c = text.charCodeAt(at) - 0x30;
  return c >= 0 && c <= 9 ? c : -1;
}

export function two_digits(text: string, at: number): number {
  const tens = digit(text, at);
  const ones = digit(text, at + 1);
  return tens < 0 || ones < 0 ? -1 : tens * 10 + ones;
}

// The time of an entry head as one number: hours, minutes, seconds and whether the
// seconds are written ("09:30" and "09:30:00" are different time texts).
function time_key(h: number, mi: number, s: number, withSeconds: boolean): number {
  return ((h * 100 + mi) * 100 + s) * 2 + (withSeconds ? 1 : 0);
}

export const key_hours = (key: number): number => Math.floor(key / 20000);
export const key_minutes = (key: number): number => Math.floor(key / 200) % 100;
export const key_seconds = (key: number): number => Math.floor(key / 2) % 100;
export const key_has_seconds = (key: number): boolean => key % 2 === 1;

// The time key when the line text[at, end) starts with "- HH:MM " or "- HH:MM:SS "; -1
// when the line is no entry. The entry text begins after the time and its one space.
export function entry_head(text: string, at: number, end: number): number {
  if (end - at < 8 || text.charCodeAt(at) !== 0x2d || text.charCodeAt(at + 1) !== 0x20) return -1;
  const h = two_digits(text, at + 2);
  const mi = two_digits(text, at + 5);
  if (h < 0 || text.charCodeAt(at + 4) !== 0x3a || mi < 0) return -1;
  const after = text.charCodeAt(at + 7);
  if (after === 0x20) return time_key(h, mi, 0, false);
  const s = two_digits(text, at + 8);
  if (after !== 0x3a || end - at < 11 || s < 0 || text.charCodeAt(at + 10) !== 0x20) return -1;
  return time_key(h, mi, s, true);
}

// Where the entry text begins, for the head of a known entry at `at`.
export function head_end(text: string, at: number): number {
  return text.charCodeAt(at + 7) === 0x20 ? at + 8 : at + 11;
}

function is_id_char(c: number): boolean {
  return (
    (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a) || c === 0x2d || c === 0x5f
  );
}

// Where the block id at the very end of an entry begins: a space and "^" at or after
// `from`, id characters, then only spaces or tabs up to `end`; -1 when there is none.
// Looks backwards from the end, so that only the last few characters are read.
export function block_id_start(text: string, from: number, end: number): number {
  let i = end;
  while (i > from && (text.charCodeAt(i - 1) === 0x20 || text.charCodeAt(i - 1) === 0x09)) i--;
  while (i > from && is_id_char(text.charCodeAt(i - 1))) i--;
  if (i - 2 < from || text.charCodeAt(i - 1) !== 0x5e || text.charCodeAt(i - 2) !== 0x20) return -1;
  return BLOCK_ID.test(text.slice(i - 2, end)) ? i - 2 : -1;
}

// The entry text of the lines from `from` to `bodyEnd`: the first line as it is, the
// others without the two spaces that they start with.
export function entry_body(text: string, from: number, bodyEnd: number, cr: boolean): string {
  let end = line_end(text, from, cr);
  if (end >= bodyEnd) return text.slice(from, bodyEnd);
  // Without CR every line break in the range is followed by those two spaces.
  if (!cr) return text.slice(from, bodyEnd).replaceAll('\n  ', '\n');
  const parts: string[] = [];
  let start = from;
  for (; end < bodyEnd; end = line_end(text, start, cr)) {
    parts.push(text.slice(start, end));
    start = next_line(text, end) + 2;
  }
  parts.push(text.slice(start, bodyEnd));
  return parts.join('\n');
}
