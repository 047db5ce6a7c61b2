// The focus log as the focus views read it: every record once, totals per item, and one
// row per day, session and item.
import { split_into_intervals, type FocusTracker, type Interval } from './focus';
import { resolve_link_entry } from './links';
import type { NoteIndex } from './types';

export interface FocusItemTotal {
  ms: number;
  // Keys of the sessions that worked on the item.
  sessions: Set<string>;
  // The title of the item's latest record.
  title: string;
  lastDay: string;
}

// The records of one day, session and item merged.
export interface FocusRow extends Interval {
  ms: number;
  // Holds the running session's current slice.
  live: boolean;
}

export interface FocusSummary {
  intervals: Interval[];
  items: Map<string, FocusItemTotal>;
  // Rows of each day, the latest end first.
  days: Map<string, FocusRow[]>;
}

// The log, then the records not written yet, then the running slice; items are followed
// to the end of their link chains.
export function summarize_focus_log(
  log: readonly Interval[],
  tracker: FocusTracker,
  index: Pick<NoteIndex, 'all' | 'resolve'>,
  now = Date.now(),
): FocusSummary {
  const active = tracker.active;
  const live = active && active.since !== null ? split_into_intervals(active, now) : [];
  const resolved = new Map<string, string>();
  const resolve = (item: string): string => {
    let id = resolved.get(item);
    if (id === undefined) {
      const entry = index.all.get(item);
      id = entry ? resolve_link_entry(index, entry).id : item;
      resolved.set(item, id);
    }
    return id;
  };

  const seen = new Set<string>();
  const intervals: Interval[] = [];
  const items = new Map<string, FocusItemTotal>();
  const rows = new Map<string, FocusRow>();
  const days = new Map<string, FocusRow[]>();
  const add = (record: Interval, isLive: boolean) => {
    if (seen.has(record.uid)) return;
    seen.add(record.uid);
    const item = resolve(record.item);
    const interval = item === record.item ? record : { ...record, item };
    intervals.push(interval);
    const ms = interval.end - interval.start;

    const total = items.get(item);
    if (!total) {
      items.set(item, { ms, sessions: new Set([interval.session]), title: interval.title, lastDay: interval.day });
    } else {
      total.ms += ms;
      total.sessions.add(interval.session);
      if (interval.day >= total.lastDay) {
        total.lastDay = interval.day;
        total.title = interval.title;
      }
    }

    const key = `${interval.day}\n${interval.session}\n${item}`;
    const row = rows.get(key);
    if (!row) {
      const made: FocusRow = { ...interval, ms, live: isLive };
      rows.set(key, made);
      const list = days.get(interval.day);
      if (list) list.push(made);
      else days.set(interval.day, [made]);
    } else {
      if (interval.start < row.start) row.start = interval.start;
      if (interval.end > row.end) row.end = interval.end;
      row.ms += ms;
      row.live ||= isLive;
    }
  };
  for (const record of log) add(record, false);
  for (const record of tracker.pending) add(record, false);
  for (const record of live) add(record, true);
  for (const list of days.values()) if (list.length > 1) list.sort((a, b) => b.end - a.end);
  return { intervals, items, days };
}
