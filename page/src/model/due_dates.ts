// Due dates written in daily entries: 📅 2025-03-07, >2025-03-07, 2025年3月7日 and kin.
import { is_calendar_day } from '../time/days';

const FENCE = /^\s*(```|~~~)/;
const CODE_SPAN = /(`+).*?\1/g;
const URL = /https?:\/\/\S*/gi;
const LINK_TARGET = /\]\([^)]*\)/g;
const FULL_WIDTH_DIGIT = /[０-９]/g;

// A date after an emoji marker, after a ">" that is not part of an operator or a
// range, or standing on its own (not inside a longer run of digits and separators).
const CANDIDATE = new RegExp(
  String.raw`(?:(?<emoji>(?:📅|📆|🗓)\uFE0F?[ \t]*(?:\[\[)?)|(?<gt>(?<![\\<>=\d-])>)|(?<![\d./-]))` +
    String.raw`(?<y>\d{4})(?<s1>[ \t]*年[ \t]*|[ \t]*[-./][ \t]*|[ \t]+)(?<m>\d{1,2})` +
    String.raw`(?<s2>[ \t]*月[ \t]*|[ \t]*[-./][ \t]*|[ \t]+)(?<d>\d{1,2})(?!\d|[./-]\d)(?:[ \t]*日)?`,
  'gu',
);
const FILE_EXTENSION = /^\.(?:md|txt)\b/i;

// One of 月, ">", 📅, 📆 or 🗓 (the emoji as their UTF-16 pairs), found in one pass.
const MARKER = /[月>]|\uD83D[\uDCC5\uDCC6\uDDD3]/;
// A date needs four digits in a row, ASCII or full width.
const FOUR_DIGITS = /[0-9０-９]{4}/;

// Whether a text has a character that every due date needs; nearly no entry has one.
export function has_due_marker(text: string): boolean {
  return MARKER.test(text);
}

function clean_line(line: string): string {
  let out = line;
  if (out.includes('`')) out = out.replace(CODE_SPAN, ' ');
  if (out.includes('://')) out = out.replace(URL, ' ');
  if (out.includes('](')) out = out.replace(LINK_TARGET, ' ');
  if (out.includes('\u3000')) out = out.replace(/\u3000/g, ' ');
  return out.replace(FULL_WIDTH_DIGIT, (c) => String.fromCharCode(c.charCodeAt(0) - 0xff10 + 0x30));
}

function counts(m: RegExpMatchArray, line: string): boolean {
  const g = m.groups!;
  // ">2025-03-07.md" names a file.
  if (g.gt !== undefined && FILE_EXTENSION.test(line.slice(m.index! + m[0].length))) return false;
  if (g.s2.includes('月')) return true;
  return (g.emoji !== undefined || g.gt !== undefined) && g.s1.trim() === g.s2.trim();
}

export function scan_due_dates(body: string): string[] {
  if (!has_due_marker(body)) return [];
  const found = new Set<string>();
  let fence = '';
  for (const raw of body.split('\n')) {
    const marker = FENCE.exec(raw)?.[1];
    if (marker !== undefined && (fence === '' || fence === marker)) {
      fence = fence === '' ? marker : '';
      continue;
    }
    if (fence !== '' || !FOUR_DIGITS.test(raw) || !has_due_marker(raw)) continue;
    const line = clean_line(raw);
    for (const m of line.matchAll(CANDIDATE)) {
      if (!counts(m, line)) continue;
      const g = m.groups!;
      const day = `${g.y}-${g.m.padStart(2, '0')}-${g.d.padStart(2, '0')}`;
      if (is_calendar_day(day)) found.add(day);
    }
  }
  return [...found];
}
