// Reminder markers in a row's text: a marker that starts one of the entry's due dates is
// shown as a calendar icon in its place.
import { scan_due_dates } from './due_dates';
import { is_daily_entry, type Entry } from './types';

export type TextPiece = { text: string; marker?: false } | { text: string; marker: true };

const MARKER_CHARS = /📅|📆|🗓|>/u;
// An emoji marker with its blanks, or a ">" that is no operator, escape or arrow, then
// four digits and further date characters.
const MARKER = /([ \t]*(?:📅|📆|🗓)\uFE0F?[ \t]*|(?<![\\<>=\d-])>)([0-9０-９]{4}[0-9０-９年月日/.\- \t]*)/gu;

export function mark_reminders(entry: Entry, text: string): TextPiece[] {
  if (!is_daily_entry(entry) || !MARKER_CHARS.test(text)) return [{ text }];
  const due = new Set(scan_due_dates(entry.body));
  if (due.size === 0) return [{ text }];
  const pieces: TextPiece[] = [];
  let rest = 0;
  for (const match of text.matchAll(MARKER)) {
    const at = match.index ?? 0;
    const day = scan_due_dates(`📅${match[2].trimEnd()}`)[0];
    if (day === undefined || !due.has(day)) continue;
    if (at > rest) pieces.push({ text: text.slice(rest, at) });
    pieces.push({ text: match[1], marker: true });
    rest = at + match[1].length;
  }
  if (rest < text.length) pieces.push({ text: text.slice(rest) });
  return pieces.length > 0 ? pieces : [{ text }];
}
