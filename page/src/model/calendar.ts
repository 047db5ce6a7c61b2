// The month grid of the calendar: Sunday first, blanks before the first day.
import { add_days } from '../time/days';
import { first_of_month, month_length, monday_weekday } from './periods';

export const earliest_day = '1900-01-01';
export const latest_day = '9999-12-31';

export interface MonthGrid {
  first: string;
  blanks: number;
  days: string[];
}

export function month_grid(day: string): MonthGrid {
  const first = first_of_month(day);
  const days = Array.from({ length: month_length(first) }, (_, i) => add_days(first, i));
  return { first, blanks: (monday_weekday(first) + 1) % 7, days };
}

export function can_go_previous(first: string): boolean {
  return first > earliest_day;
}

export function can_go_next(first: string, latest: string): boolean {
  return first < first_of_month(latest);
}

// The month before or after the one that starts on `first`.
export function step_month(first: string, step: number): string {
  return first_of_month(first, step);
}
