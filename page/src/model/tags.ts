// The page's tag grammar: what a tag name is and where a "#" starts one. Tags in fenced
// blocks, inside wiki links and inside inline code spans are text, not tags.

const NAME = /^[\p{L}\p{M}\p{N}_/-]+$/u;
const NAME_RUN = /[\p{L}\p{M}\p{N}_/-]+/uy;
const ASCII_DIGITS = /^[0-9]+$/;
const FENCE = /^\s*(```|~~~)/;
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

// Calls `visit` with the position of the "#" and the name of every valid tag of one
// line, left to right.
export function scan_line_tags(line: string, visit: (at: number, name: string) => void): void {
  let at = line.indexOf('#');
  while (at >= 0) {
    let next = at + 1;
    if (may_start_tag(line, at)) {
      const end = name_end(line, at + 1);
      if (end > at + 1) {
        next = end;
        if (!all_ascii_digits(line, at + 1, end)) visit(at, line.slice(at + 1, end));
      }
    }
    at = line.indexOf('#', next);
  }
}

// Ranges [from, to) of one line that hold wiki links ("[[" or "![[" up to the next
// "]]") and inline code spans (a run of backticks up to the next run of that length).
function protected_ranges(line: string): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  let i = 0;
  for (;;) {
    const tick = line.indexOf('`', i);
    const link = line.indexOf('[[', i);
    if (tick < 0 && link < 0) return ranges;
    if (tick >= 0 && (link < 0 || tick < link)) {
      let run = tick;
      while (run < line.length && line.charCodeAt(run) === 0x60) run++;
      const size = run - tick;
      const close = find_backtick_run(line, run, size);
      if (close < 0) {
        i = run;
        continue;
      }
      ranges.push([tick, close + size]);
      i = close + size;
    } else {
      const close = line.indexOf(']]', link + 2);
      if (close < 0) {
        i = link + 2;
        continue;
      }
      ranges.push([link, close + 2]);
      i = close + 2;
    }
  }
}

function find_backtick_run(line: string, from: number, size: number): number {
  let i = line.indexOf('`', from);
  while (i >= 0) {
    let run = i;
    while (run < line.length && line[run] === '`') run++;
    if (run - i === size) return i;
    i = line.indexOf('`', run);
  }
  return -1;
}

// Valid tags of one line outside wiki links and code spans.
function visit_line_tags(line: string, visit: (at: number, name: string) => void): void {
  if (!line.includes('#')) return;
  if (!line.includes('`') && !line.includes('[[')) {
    scan_line_tags(line, visit);
    return;
  }
  const ranges = protected_ranges(line);
  scan_line_tags(line, (at, name) => {
    if (!ranges.some(([from, to]) => at >= from && at < to)) visit(at, name);
  });
}

function map_line(line: string, replace: (name: string) => string): string {
  let out = '';
  let copied = 0;
  visit_line_tags(line, (at, name) => {
    const answer = replace(name);
    if (answer === name) return;
    if (answer !== '') {
      out += line.slice(copied, at + 1) + answer;
    } else {
      const cut = at > 0 && line[at - 1] === ' ' ? at - 1 : at;
      out += line.slice(copied, Math.max(cut, copied));
    }
    copied = at + 1 + name.length;
  });
  return copied === 0 ? line : out + line.slice(copied);
}

function starts_fence(line: string): boolean {
  const c = line.charCodeAt(0);
  // Only a backtick, a tilde or a blank can begin a fence line.
  return (c === 0x60 || c === 0x7e || c <= 0x20 || c >= 0x80) && FENCE.test(line);
}

// Lines outside fenced blocks, with their positions among the parts of `text` split at
// CR and LF (even parts are lines, odd parts the line breaks between them).
function for_each_open_line(parts: string[], visit: (line: string, part: number) => void): void {
  let fence = '';
  for (let i = 0; i < parts.length; i += 2) {
    const line = parts[i];
    const marker = FENCE.exec(line)?.[1];
    if (marker !== undefined && (fence === '' || fence === marker)) {
      fence = fence === '' ? marker : '';
      continue;
    }
    if (fence === '') visit(line, i);
  }
}

// Calls `replace` with every tag name outside code and links: a different non-empty
// answer replaces the name, an empty one removes the tag (and one space before it).
export function map_tags(text: string, replace: (name: string) => string): string {
  if (!text.includes('#')) return text;
  const parts = text.split(/([\r\n])/);
  for_each_open_line(parts, (line, i) => {
    parts[i] = map_line(line, replace);
  });
  return parts.join('');
}

export function tags_of(text: string): string[] {
  if (!text.includes('#')) return [];
  const found: string[] = [];
  const add = (_: number, name: string) => {
    if (!found.includes(name)) found.push(name);
  };
  if (text.includes('\n') || text.includes('\r')) {
    for_each_open_line(text.split(/([\r\n])/), (line) => visit_line_tags(line, add));
  } else if (!starts_fence(text)) {
    visit_line_tags(text, add);
  }
  return found;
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
