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

// What summing a list of records builds; the log's is kept for the records that come
// after it, which change copies of the parts they touch.
interface Sums {
  seen: Set<string>;
  intervals: Interval[];
  items: Map<string, FocusItemTotal>;
  // The rows of each session, one per day and item: a session has few, and its key is a
  // string the record holds, where a key of all three would be a new string per row.
  rows: Map<string, FocusRow[]>;
  days: Map<string, FocusRow[]>;
}

// The log's sums by log, for the index they were made with: the page sums the same log
// at every tick of a running session, and only the records after it change.
const logSums = new WeakMap<readonly Interval[], { index: object; sums: Sums; summary: FocusSummary }>();

function log_sums(log: readonly Interval[], index: Pick<NoteIndex, 'all' | 'resolve'>): { sums: Sums; summary: FocusSummary } {
  const known = logSums.get(log);
  if (known && known.index === index) return known;
  const sums: Sums = { seen: new Set(), intervals: [], items: new Map(), rows: new Map(), days: new Map() };
  add_records(sums, log, false, resolver(index), undefined, new Set());
  for (const list of sums.days.values()) if (list.length > 1) list.sort(latest_end_first);
  const made = { index, sums, summary: { intervals: sums.intervals, items: sums.items, days: sums.days } };
  logSums.set(log, made);
  return made;
}

const latest_end_first = (a: FocusRow, b: FocusRow) => b.end - a.end;

// Items followed to the end of their link chains, each once.
function resolver(index: Pick<NoteIndex, 'all' | 'resolve'>): (item: string) => string {
  const resolved = new Map<string, string>();
  let lastItem = '';
  let lastResolved = '';
  return (item) => {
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
}

function row_of(list: readonly FocusRow[] | undefined, day: string, item: string): FocusRow | undefined {
  if (list) for (const row of list) if (row.day === day && row.item === item) return row;
  return undefined;
}

// Puts `row` where `was` is in the list, or at its end.
function put(list: FocusRow[], was: FocusRow | undefined, row: FocusRow): void {
  const at = was ? list.indexOf(was) : -1;
  if (at >= 0) list[at] = row;
  else list.push(row);
}

// Sums the records into `sums`. With `under`, the log's sums that `sums` starts as copies
// of, but for the rows, which `sums` holds only where they differ: a total, row or list of
// `under` is copied before it changes, and what was made or copied here is put in `own`.
function add_records(
  sums: Sums,
  records: readonly Interval[],
  isLive: boolean,
  resolve: (item: string) => string,
  under: Sums | undefined,
  own: Set<object>,
): void {
  const { seen, intervals, items, rows, days } = sums;
  const mine = <T extends object>(value: T, copy: (value: T) => T): T => {
    if (!under || own.has(value)) return value;
    const made = copy(value);
    own.add(made);
    return made;
  };
  const made = <T extends object>(value: T): T => {
    if (under) own.add(value);
    return value;
  };
  // A session's records mostly follow each other: the row and total of the record before
  // are tried first, which spares most lookups.
  let row: FocusRow | undefined;
  let rowItem = '';
  let total: FocusItemTotal | undefined;
  let totalItem = '';
  let totalSession = '';
  for (let i = 0; i < records.length; i++) {
    const record = records[i];
    const uid = record.uid;
    if (under?.seen.has(uid)) continue;
    // Added and asked in one look: a record seen before leaves the size as it was.
    const size = seen.size;
    seen.add(uid);
    if (seen.size === size) continue;
    const item = resolve(record.item);
    const interval = item === record.item ? record : { ...record, item };
    intervals.push(interval);
    const ms = interval.end - interval.start;

    if (!total || totalItem !== item) {
      total = items.get(item);
      if (total) {
        total = mine(total, (t) => ({ ...t, sessions: new Set(t.sessions) }));
        items.set(item, total);
      }
      totalItem = item;
      totalSession = '';
    }
    if (!total) {
      total = made({ ms, sessions: new Set([interval.session]), title: interval.title, lastDay: interval.day });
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

    const { session, day } = interval;
    if (!row || rowItem !== item || row.session !== session || row.day !== day) {
      rowItem = item;
      let list = rows.get(session) ?? under?.rows.get(session);
      const was = row_of(list, day, item);
      row = was ? mine(was, (r) => ({ ...r })) : made(new_row(interval));
      if (row !== was) {
        const before = list;
        list = list ? mine(list, (l) => l.slice()) : made([]);
        if (list !== before) rows.set(session, list);
        put(list, was, row);
        let dayList = days.get(day);
        dayList = dayList ? mine(dayList, (l) => l.slice()) : made([]);
        days.set(day, dayList);
        put(dayList, was, row);
      }
    }
    if (interval.start < row.start) row.start = interval.start;
    if (interval.end > row.end) row.end = interval.end;
    row.ms += ms;
    if (isLive) row.live = true;
  }
}

// The log, then the records not written yet, then the running slice; items are followed
// to the end of their link chains. The log's part is summed once per log and index.
export function summarize_focus_log(
  log: readonly Interval[],
  tracker: FocusTracker,
  index: Pick<NoteIndex, 'all' | 'resolve'>,
  now = Date.now(),
): FocusSummary {
  const active = tracker.active;
  const live = active && active.since !== null ? split_into_intervals(active, now) : [];
  const { sums: under, summary } = log_sums(log, index);
  if (tracker.pending.length === 0 && live.length === 0) return summary;
  const sums: Sums = {
    seen: new Set(),
    intervals: under.intervals.slice(),
    items: new Map(under.items),
    rows: new Map(),
    days: new Map(under.days),
  };
  const resolve = resolver(index);
  const own = new Set<object>();
  add_records(sums, tracker.pending, false, resolve, under, own);
  add_records(sums, live, true, resolve, under, own);
  for (const [day, list] of sums.days) if (list !== under.days.get(day) && list.length > 1) list.sort(latest_end_first);
  return { intervals: sums.intervals, items: sums.items, days: sums.days };
}
