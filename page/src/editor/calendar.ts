// Month arithmetic on day texts for the reminder picker.
import { add_days, is_calendar_day } from '../model';

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

export function days_in_month(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

export function day_of(year: number, month: number, date: number): string {
  return `${pad(year, 4)}-${pad(month)}-${pad(date)}`;
}

export function parts(day: string): { year: number; month: number; date: number } {
  return { year: Number(day.slice(0, 4)), month: Number(day.slice(5, 7)), date: Number(day.slice(8, 10)) };
}

// The same day of another month, or that month's last day when it is shorter.
export function shift_month(day: string, months: number): string {
  const { year, month, date } = parts(day);
  const index = year * 12 + (month - 1) + months;
  const y = Math.floor(index / 12);
  const m = (index % 12) + 1;
  return day_of(y, m, Math.min(date, days_in_month(y, m)));
}

// Moves taken by the picker's keys; undefined when the result is no real calendar day.
export function moved(day: string, key: string): string | undefined {
  let next: string | undefined;
  if (key === 'ArrowLeft') next = add_days(day, -1);
  else if (key === 'ArrowRight') next = add_days(day, 1);
  else if (key === 'ArrowUp') next = add_days(day, -7);
  else if (key === 'ArrowDown') next = add_days(day, 7);
  else if (key === 'PageUp') next = shift_month(day, -1);
  else if (key === 'PageDown') next = shift_month(day, 1);
  return next !== undefined && is_calendar_day(next) && next <= '9999-12-31' ? next : undefined;
}

// 42 cells from Sunday: blanks (null) around the month's days.
export function month_cells(day: string): Array<string | null> {
  const { year, month } = parts(day);
  const first = new Date(Date.UTC(year, month - 1, 1));
  first.setUTCFullYear(year);
  const lead = first.getUTCDay();
  const count = days_in_month(year, month);
  return Array.from({ length: 42 }, (_, i) => {
    const date = i - lead + 1;
    return date >= 1 && date <= count ? day_of(year, month, date) : null;
  });
}
