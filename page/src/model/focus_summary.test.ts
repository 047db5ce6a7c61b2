import { describe, expect, it } from 'vitest';
import { vi } from 'vitest';
vi.stubEnv('TZ', 'Asia/Taipei');
import { new_focus_tracker, type Interval } from './focus';
import { summarize_focus_log, type FocusItemTotal, type FocusRow } from './focus_summary';
import { resolve_link_entry } from './links';
import { build_note_index } from './note_index';
import { daily, note } from './test_docs';

const day = '2025-03-10';
const index = build_note_index([note('a.md'), daily(`Daily/${day}.md`, '- 09:00:00 [[a]]\n')]);
const link = [...index.all.values()].find((e) => e.body === '[[a]]')!;

function record(uid: string, session: string, item: string, start: number, end: number, extra: Partial<Interval> = {}): Interval {
  return { uid, session, day, item, title: item, tags: [], start, end, ...extra };
}

describe('summarize_focus_log', () => {
  it('counts each record once, follows links and merges rows of one day, session and item', () => {
    const log = [
      record('s/1', 's', 'a.md', 1000, 2000),
      record('s/1', 's', 'a.md', 1000, 2000),
      record('s/5', 's', link.id, 5000, 6000, { title: 'later' }),
      record('t/3', 't', 'b.md', 3000, 9000),
      record('s/7', 's', 'a.md', 7000, 7500),
      record('s/0', 's', 'a.md', 0, 500, { day: '2025-03-09', title: 'earlier' }),
    ];
    const summary = summarize_focus_log(log, new_focus_tracker(), index, 0);
    expect(summary.intervals.map((r) => [r.uid, r.item])).toEqual([
      ['s/1', 'a.md'],
      ['s/5', 'a.md'],
      ['t/3', 'b.md'],
      ['s/7', 'a.md'],
      ['s/0', 'a.md'],
    ]);
    expect(summary.items.get('a.md')).toEqual({ ms: 3000, sessions: new Set(['s']), title: 'a.md', lastDay: day });
    const rows = summary.days.get(day)!;
    expect(rows.map((r) => [r.item, r.start, r.end, r.ms, r.live])).toEqual([
      ['b.md', 3000, 9000, 6000, false],
      ['a.md', 1000, 7500, 2500, false],
    ]);
    expect(summary.days.get('2025-03-09')!.map((r) => r.ms)).toEqual([500]);
  });

  it('adds pending records and the running slice, marked live', () => {
    const key = 'k'.repeat(32);
    const start = new Date(2025, 2, 10, 9, 0).getTime();
    const tracker = {
      active: { id: 'a.md', title: 'A', tags: [], elapsed: 0, since: start, key },
      parked: {},
      pending: [record(`${key}/1`, key, 'a.md', start - 5000, start - 1000)],
    };
    const summary = summarize_focus_log([tracker.pending[0]], tracker, index, start + 60_000);
    expect(summary.intervals).toHaveLength(2);
    expect(summary.days.get(day)!.map((r) => [r.ms, r.live])).toEqual([[64_000, true]]);
    expect(summary.items.get('a.md')!.ms).toBe(64_000);
  });

  it('sums pending records as the log would, leaving the summary of the log alone', () => {
    const log = [
      record('s/1', 's', 'a.md', 1000, 2000),
      record('t/3', 't', 'b.md', 3000, 9000),
      record('s/7', 's', link.id, 7000, 7500),
    ];
    const pending = [record('s/7', 's', 'a.md', 7000, 7500), record('s/8', 's', 'a.md', 8000, 9500), record('u/9', 'u', 'c.md', 9000, 9100)];
    const logOnly = summarize_focus_log(log, new_focus_tracker(), index, 0);
    const copy = structuredClone(logOnly);
    const withPending = summarize_focus_log(log, { ...new_focus_tracker(), pending }, index, 0);
    expect(withPending).toEqual(summarize_focus_log([...log, ...pending], new_focus_tracker(), index, 0));
    expect(summarize_focus_log(log, new_focus_tracker(), index, 0)).toEqual(copy);
  });

  // Every record summed the plain way: one map per part, rows by a key of all three.
  function reference(records: readonly Interval[]) {
    const seen = new Set<string>();
    const intervals: Interval[] = [];
    const items = new Map<string, FocusItemTotal>();
    const rows = new Map<string, FocusRow>();
    const days = new Map<string, FocusRow[]>();
    for (const r of records) {
      if (seen.has(r.uid)) continue;
      seen.add(r.uid);
      const entry = index.all.get(r.item);
      const item = entry ? resolve_link_entry(index, entry).id : r.item;
      const interval = item === r.item ? r : { ...r, item };
      intervals.push(interval);
      const ms = r.end - r.start;
      const total = items.get(item);
      if (!total) items.set(item, { ms, sessions: new Set([r.session]), title: r.title, lastDay: r.day });
      else {
        total.ms += ms;
        total.sessions.add(r.session);
        if (r.day >= total.lastDay) Object.assign(total, { lastDay: r.day, title: r.title });
      }
      const key = JSON.stringify([r.day, r.session, item]);
      let row = rows.get(key);
      if (!row) {
        row = { ...interval, ms: 0, live: false };
        rows.set(key, row);
        days.set(r.day, [...(days.get(r.day) ?? []), row]);
      }
      row.start = Math.min(row.start, r.start);
      row.end = Math.max(row.end, r.end);
      row.ms += ms;
    }
    for (const list of days.values()) list.sort((a, b) => b.end - a.end);
    return { intervals, items, days };
  }

  it.each([1, 2, 3, 4])('sums as the plain way does, with and without pending records: records of seed %i', (seed) => {
    let state = seed;
    const pick = <T,>(list: readonly T[]): T => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return list[state % list.length];
    };
    const records: Interval[] = [];
    for (let i = 0; i < 300; i++) {
      // Sessions that come back after others, change items and days, and records sent twice.
      const again = records.length > 0 && pick([false, false, false, true]);
      if (again) records.push({ ...pick(records) });
      else {
        const start = pick([1, 2, 3, 4, 5, 6, 7, 8]) * 1000 + i;
        const extra = { day: pick(['2025-03-08', '2025-03-09', day]), title: `t${i % 7}` };
        records.push(record(`${pick(['s', 't', 'u'])}/${i}`, pick(['s', 't', 'u', 'v']), pick(['a.md', 'b.md', link.id, 'c.md']), start, start + pick([10, 500, 2000]), extra));
      }
    }
    expect(summarize_focus_log(records, new_focus_tracker(), index, 0)).toEqual(reference(records));
    const log = records.slice(0, 200);
    const pending = records.slice(200);
    expect(summarize_focus_log(log, { ...new_focus_tracker(), pending }, index, 0)).toEqual(reference(records));
  });
});
