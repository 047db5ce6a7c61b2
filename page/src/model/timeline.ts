// The timeline behind future day columns, the week pane and the calendar: which daily
// entries name each due day, and every day that has entries or is due.
import { in_newest_first, is_calendar_day } from '../time/days';
import { scan_due_dates } from './due_dates';
import { may_name_due_day } from './entries';
import type { Entry, Timeline } from './types';

// The due days that a day's entries name, with the entry naming each, kept per list of
// entries: lists are never changed, and an index made after a write hands on the lists
// of the days it left alone, so only the written days are read again.
const named = new WeakMap<readonly Entry[], ReadonlyArray<readonly [string, Entry]>>();

function named_due_days(entries: readonly Entry[]): ReadonlyArray<readonly [string, Entry]> {
  let found = named.get(entries);
  if (!found) {
    const pairs: Array<readonly [string, Entry]> = [];
    for (const entry of entries) {
      if (!may_name_due_day(entry)) continue;
      for (const due of scan_due_dates(entry.body)) pairs.push([due, entry]);
    }
    found = pairs;
    named.set(entries, found);
  }
  return found;
}

export function build_timeline(days: ReadonlyMap<string, readonly Entry[]>): Timeline {
  const dueByDay = new Map<string, Entry[]>();
  const dates = new Set<string>();
  for (const [day, entries] of days) {
    if (is_calendar_day(day)) dates.add(day);
    for (const [due, entry] of named_due_days(entries)) {
      const list = dueByDay.get(due);
      if (list) list.push(entry);
      else dueByDay.set(due, [entry]);
      dates.add(due);
    }
  }
  for (const [day, list] of dueByDay) {
    const sorted = in_newest_first(list);
    if (sorted !== list) dueByDay.set(day, sorted);
  }
  return { dueByDay, dates: [...dates].sort() };
}
