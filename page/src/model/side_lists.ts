// The lists of the side pane: the next seven days' tasks and reminders, and the pins
// with their tag tabs.
import { add_days, newest_first } from '../time/days';
import { scan_due_dates } from './due_dates';
import { may_name_due_day } from './entries';
import type { Entry } from './types';

export interface WeekRow {
  day: string;
  rows: Entry[];
  hidden: number;
}

const ticked = (entry: Entry): boolean => entry.task?.checked === true;

// A task written on a day without a due date of its own belongs to that day; an entry
// due that day is listed once even when it is also written then.
export function week_rows(
  today: string,
  days: ReadonlyMap<string, readonly Entry[]>,
  dueByDay: ReadonlyMap<string, readonly Entry[]>,
  hideCompleted: boolean,
): WeekRow[] {
  return Array.from({ length: 7 }, (_, k) => {
    const day = add_days(today, k);
    const rows = new Map<string, Entry>();
    for (const entry of dueByDay.get(day) ?? []) rows.set(entry.id, entry);
    for (const entry of days.get(day) ?? []) {
      if (!entry.task || rows.has(entry.id)) continue;
      if (may_name_due_day(entry) && scan_due_dates(entry.body).length > 0) continue;
      rows.set(entry.id, entry);
    }
    const all = [...rows.values()];
    const shown = hideCompleted ? all.filter((entry) => !ticked(entry)) : all;
    return { day, rows: newest_first(shown), hidden: all.length - shown.length };
  });
}

// Every registered tag at its first appearance on the pins (newest pin first, each pin's
// tags in order), then the registered tags no pin carries.
export function pin_tabs(pins: readonly Entry[], registered: readonly string[]): string[] {
  const known = new Set(registered);
  const tabs = new Set<string>();
  for (const pin of pins) for (const tag of pin.tags) if (known.has(tag)) tabs.add(tag);
  for (const tag of registered) tabs.add(tag);
  return [...tabs];
}

export interface PinList {
  // Pins shown: all, less ticked tasks when completed ones are hidden.
  visible: Entry[];
  // Shown pins under the filter.
  filtered: Entry[];
  // Pins under the filter, hidden ones included: the empty state tells them apart.
  matching: number;
}

export function pin_list(pins: readonly Entry[], filter: string, hideCompleted: boolean): PinList {
  const visible = hideCompleted ? pins.filter((pin) => !ticked(pin)) : [...pins];
  const under = (pin: Entry) => !filter || pin.tags.includes(filter);
  return { visible, filtered: visible.filter(under), matching: pins.filter(under).length };
}
