// Day texts: local dates written YYYY-MM-DD, and the local times built from them.

const TIME = /^(\d{2}):(\d{2})(?::(\d{2}))?$/;

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

export function day_text(time: Date | number = new Date()): string {
  const d = typeof time === 'number' ? new Date(time) : time;
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// The number of ASCII digits text[at, at + count) stand for; -1 when one is no digit.
function digits(text: string, at: number, count: number): number {
  let n = 0;
  for (let i = at; i < at + count; i++) {
    const c = text.charCodeAt(i) - 0x30;
    if (!(c >= 0 && c <= 9)) return -1;
    n = n * 10 + c;
  }
  return n;
}

// Days in a month of the proleptic Gregorian calendar.
function month_days(y: number, mo: number): number {
  if (mo === 2) return y % 4 === 0 && (y % 100 !== 0 || y % 400 === 0) ? 29 : 28;
  return mo === 4 || mo === 6 || mo === 9 || mo === 11 ? 30 : 31;
}

// Year, month and day of a YYYY-MM-DD text that names a real date of the proleptic
// Gregorian calendar (not month 13, not February 30th). Worked out by hand: every daily
// note's name is read, and the date library is slow at it.
function day_parts(day: string): [number, number, number] | undefined {
  if (day.length !== 10 || day.charCodeAt(4) !== 0x2d || day.charCodeAt(7) !== 0x2d) return undefined;
  const y = digits(day, 0, 4);
  const mo = digits(day, 5, 2);
  const d = digits(day, 8, 2);
  if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > month_days(y, mo)) return undefined;
  return [y, mo, d];
}

export function is_calendar_day(text: string): boolean {
  return text >= '1900-01-01' && day_parts(text) !== undefined;
}

function local_date(y: number, mo: number, d: number, h = 0, mi = 0, s = 0): Date {
  const date = new Date(2000, 0, 1, h, mi, s);
  date.setFullYear(y, mo - 1, d); // years below 100 would be read as 19xx by the constructor
  date.setHours(h, mi, s, 0);
  return date;
}

// Local midnight, the same as `local_date` gives, in one step where the constructor reads
// the year right: every daily note's day asks for two of them.
function local_midnight(y: number, mo: number, d: number): Date {
  return y >= 100 ? new Date(y, mo - 1, d) : local_date(y, mo, d);
}

function clock_of(time: string): [number, number, number] | undefined {
  const t = TIME.exec(time);
  return t ? [Number(t[1]), Number(t[2]), Number(t[3] ?? 0)] : undefined;
}

// Local times of one day, from hours, minutes and seconds; NaN when the day or the
// time is not a real one. The day is looked at once for all its times: on a day
// without a clock change a time is midnight plus its seconds, and only days with a
// change (or without a local midnight) ask the date library for every time.
export function day_clock(day: string): (h: number, mi: number, s: number) => number {
  const parts = day_parts(day);
  if (!parts) return () => NaN;
  const [y, mo, d] = parts;
  const midnight = local_midnight(y, mo, d);
  const next = local_midnight(y, mo, d + 1);
  const steady =
    midnight.getHours() === 0 &&
    midnight.getMinutes() === 0 &&
    midnight.getTimezoneOffset() === next.getTimezoneOffset();
  const base = midnight.getTime();
  return (h, mi, s) => {
    if (h > 23 || mi > 59 || s > 59) return NaN;
    if (steady) return base + ((h * 60 + mi) * 60 + s) * 1000;
    return local_date(y, mo, d, h, mi, s).getTime();
  };
}

// Local time of a day and an "HH:MM" or "HH:MM:SS" time (midnight without one).
export function local_time(day: string, time = ''): number {
  const clock: [number, number, number] | undefined = time === '' ? [0, 0, 0] : clock_of(time);
  return clock ? day_clock(day)(...clock) : NaN;
}

// Counts from local noon so that a daylight-saving change never moves the date.
export function add_days(day: string, n: number): string {
  const parts = day_parts(day);
  if (!parts) return '';
  const noon = local_date(...parts, 12);
  noon.setDate(noon.getDate() + n);
  return day_text(noon);
}

export function entry_day(entry: { date: string; timestamp: number }): string {
  if (entry.date !== '') return entry.date;
  return Number.isFinite(entry.timestamp) ? day_text(entry.timestamp) : '';
}

// A missing timestamp (NaN) counts as 0.
export function compare_newest_first(a: { timestamp: number }, b: { timestamp: number }): number {
  return (b.timestamp || 0) - (a.timestamp || 0);
}

// The list sorted newest first: the list itself when it already is in that order, else
// a sorted copy. Lists mostly come in that order (a daily note is written in time order
// and read last entry first), and a stable sort would then keep every item where it is:
// one look along the list saves its comparisons.
export function in_newest_first<T extends { timestamp: number }>(list: T[]): T[] {
  for (let i = 1; i < list.length; i++) {
    if ((list[i].timestamp || 0) > (list[i - 1].timestamp || 0)) return list.slice().sort(compare_newest_first);
  }
  return list;
}

// A stable sort, so equal timestamps keep their order; the argument is not changed.
export function newest_first<T extends { timestamp: number }>(entries: readonly T[]): T[] {
  return [...entries].sort(compare_newest_first);
}

// Every day from `from` to `to` (both included, at most `limit`), counted on the calendar
// itself: the date library's local-time work for each of thousands of days is slow.
export function day_range(from: string, to: string, limit = Infinity): string[] {
  const start = day_parts(from);
  const days: string[] = [];
  if (!start || from > to) return days;
  let [y, mo, d] = start;
  while (days.length < limit) {
    const day = `${String(y).padStart(4, '0')}-${pad(mo)}-${pad(d)}`;
    if (day > to) break;
    days.push(day);
    d += 1;
    if (d > month_days(y, mo)) {
      d = 1;
      mo += 1;
      if (mo > 12) {
        mo = 1;
        y += 1;
      }
    }
  }
  return days;
}
