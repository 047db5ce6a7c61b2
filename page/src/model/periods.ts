// Weeks (Monday to Sunday) and months of day texts, and the focus time of one period
// against the one before it. Dates are taken at local noon so that day arithmetic never
// crosses a daylight-saving seam.
import { add_days, day_text } from '../time/days';

export interface PeriodInterval {
  day: string;
  item: string;
  tags: readonly string[];
  start: number;
  end: number;
}

function noon(day: string): Date {
  const [y, m, d] = day.split('-').map(Number);
  const date = new Date(2000, 0, 1, 12);
  date.setFullYear(y, m - 1, d);
  return date;
}

// 0 for Monday … 6 for Sunday.
export function monday_weekday(day: string): number {
  return (noon(day).getDay() + 6) % 7;
}

export function month_length(day: string): number {
  const date = noon(day);
  date.setMonth(date.getMonth() + 1, 0);
  return date.getDate();
}

export function first_of_month(day: string, offset = 0): string {
  const date = noon(day);
  date.setDate(1);
  date.setMonth(date.getMonth() + offset);
  return day_text(date);
}

export function period_days(day: string, month: boolean, offset: number): string[] {
  if (month) {
    const first = first_of_month(day, offset);
    return Array.from({ length: month_length(first) }, (_, i) => add_days(first, i));
  }
  const monday = add_days(day, -monday_weekday(day) + 7 * offset);
  return Array.from({ length: 7 }, (_, i) => add_days(monday, i));
}

export interface PeriodStats {
  period: string[];
  times: Map<string, number>;
  sum: number;
  previous: number;
  partial: boolean;
  tags: Array<[string, number]>;
  items: Array<[string, number]>;
  max: number;
}

function add(map: Map<string, number>, key: string, ms: number): void {
  map.set(key, (map.get(key) ?? 0) + ms);
}

const most_first = (map: Map<string, number>): Array<[string, number]> => [...map].sort((a, b) => b[1] - a[1]);

export function period_focus_stats(
  summary: { intervals: readonly PeriodInterval[] },
  day: string,
  month: boolean,
  filter: string,
  today: string,
): PeriodStats {
  const current = period_days(day, month, 0);
  const earlier = period_days(day, month, -1);
  const last = current[current.length - 1];
  const partial = last > today;
  // A period still running is compared with the same stretch of the one before.
  const position = current.indexOf(today);
  const end = partial && position >= 0 ? earlier[Math.min(position, earlier.length - 1)] : earlier[earlier.length - 1];
  const first = current[0];
  const from = earlier[0];
  const times = new Map<string, number>();
  const tags = new Map<string, number>();
  const items = new Map<string, number>();
  let sum = 0;
  let previous = 0;
  for (const interval of summary.intervals) {
    if (filter && interval.item !== filter) continue;
    const ms = interval.end - interval.start;
    const at = interval.day;
    if (at >= from && at <= end) previous += ms;
    if (at >= first && at <= last) {
      sum += ms;
      add(times, at, ms);
      add(tags, interval.tags[0] ?? '', ms);
      add(items, interval.item, ms);
    }
  }
  return {
    period: current,
    times,
    sum,
    previous,
    partial,
    tags: most_first(tags),
    items: most_first(items),
    max: Math.max(1, ...times.values()),
  };
}
