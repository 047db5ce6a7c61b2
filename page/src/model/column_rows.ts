// Which rows a day or tag column shows, and in which of its three groups.
import { newest_first } from '../time/days';
import type { Entry } from './types';

export interface ColumnRows {
  pinned: Entry[];
  due: Entry[];
  regular: Entry[];
  // Ticked tasks left out while completed tasks are hidden.
  hidden: number;
  // Rows before the tag filter.
  unfiltered: number;
}

export interface ColumnFilter {
  pins: ReadonlySet<string>;
  hideCompleted: boolean;
  // Day columns only: the tag every row must carry, or empty.
  tag: string;
}

// A day column lists the day's entries, then the reminders due that day that are not
// among them; a tag column passes no reminders.
export function column_rows(items: readonly Entry[], reminders: readonly Entry[], filter: ColumnFilter): ColumnRows {
  const own = new Set(items.map((entry) => entry.id));
  const due = new Set<string>();
  const merged: Entry[] = [...items];
  for (const entry of reminders) {
    if (own.has(entry.id) || due.has(entry.id)) continue;
    due.add(entry.id);
    merged.push(entry);
  }
  const tagged = filter.tag === '' ? merged : merged.filter((entry) => entry.tags.includes(filter.tag));
  const shown = filter.hideCompleted ? tagged.filter((entry) => !entry.task?.checked) : tagged;
  const rows: ColumnRows = { pinned: [], due: [], regular: [], hidden: tagged.length - shown.length, unfiltered: merged.length };
  for (const entry of shown) {
    if (filter.pins.has(entry.id)) rows.pinned.push(entry);
    else if (due.has(entry.id)) rows.due.push(entry);
    else rows.regular.push(entry);
  }
  if (due.size > 0) {
    rows.pinned = newest_first(rows.pinned);
    rows.due = newest_first(rows.due);
  }
  return rows;
}
