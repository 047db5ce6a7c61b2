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

// Spelt out: an object spread costs several times as much, and a year's log makes tens
// of thousands of rows.
function new_row(r: Interval): FocusRow {
  return { uid: r.uid, session: r.session, day: r.day, item: r.item, title: r.title, tags: r.tags, start: r.start, end: r.end, ms: 0, live: false };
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
  let lastItem = '';
  let lastResolved = '';
  const resolve = (item: string): string => {
    if (item === lastItem) return lastResolved;
    let id = resolved.get(item);
    if (id === undefined) {
      const entry = index.all.get(item);
      id = entry ? resolve_link_entry(index, entry).id : item;
      resolved.set(item, id);
    }
    lastItem = item;
    lastResolved = id;
    return id;
  };

  const seen = new Set<string>();
  const intervals: Interval[] = [];
  const items = new Map<string, FocusItemTotal>();
  const rows = new Map<string, FocusRow>();
  const days = new Map<string, FocusRow[]>();
  // A session's records mostly follow each other: the row and total of the record before
  // are tried first, which spares most lookups.
  let row: FocusRow | undefined;
  let rowItem = '';
  let total: FocusItemTotal | undefined;
  let totalItem = '';
  let totalSession = '';
  // One loop over the three lists, its state in plain locals: a year's log is large.
  const sources: ReadonlyArray<readonly Interval[]> = [log, tracker.pending, live];
  for (let source = 0; source < sources.length; source++) {
    const records = sources[source];
    const isLive = source === 2;
    for (let i = 0; i < records.length; i++) {
      const record = records[i];
      if (seen.has(record.uid)) continue;
      seen.add(record.uid);
      const item = resolve(record.item);
      const interval = item === record.item ? record : { ...record, item };
      intervals.push(interval);
      const ms = interval.end - interval.start;

      if (!total || totalItem !== item) {
        total = items.get(item);
        totalItem = item;
        totalSession = '';
      }
      if (!total) {
        total = { ms, sessions: new Set([interval.session]), title: interval.title, lastDay: interval.day };
        items.set(item, total);
        totalSession = interval.session;
      } else {
        total.ms += ms;
        if (totalSession !== interval.session) {
          total.sessions.add(interval.session);
          totalSession = interval.session;
        }
        if (interval.day >= total.lastDay) {
          total.lastDay = interval.day;
          total.title = interval.title;
        }
      }

      if (!row || rowItem !== item || row.session !== interval.session || row.day !== interval.day) {
        const key = `${interval.day}\n${interval.session}\n${item}`;
        rowItem = item;
        row = rows.get(key);
        if (!row) {
          row = new_row(interval);
          rows.set(key, row);
          const list = days.get(interval.day);
          if (list) list.push(row);
          else days.set(interval.day, [row]);
        }
      }
      if (interval.start < row.start) row.start = interval.start;
      if (interval.end > row.end) row.end = interval.end;
      row.ms += ms;
      if (isLive) row.live = true;
    }
  }
  for (const list of days.values()) if (list.length > 1) list.sort((a, b) => b.end - a.end);
  return { intervals, items, days };
}
