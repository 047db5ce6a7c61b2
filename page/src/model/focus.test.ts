import { afterAll, describe, expect, it } from 'vitest';
import { build_note_index } from './note_index';
import { daily, note } from './test_docs';
import {
  focus_elapsed,
  is_interval,
  new_focus_session,
  new_focus_tracker,
  restore_focus_tracker,
  split_into_intervals,
  start_focus,
  stop_focus_clock,
  type FocusSession,
  type Interval,
} from './focus';
import { time_zone, use_time_zone } from './test_zone';

const zone = time_zone();
afterAll(() => use_time_zone(zone));

const minute = 60_000;
const hour = 60 * minute;
const key = '0123456789abcdef0123456789abcdef';

function session(since: number | null, elapsed = 0): FocusSession {
  return { id: 'a.md', title: 'A', tags: ['x'], elapsed, since, key };
}

const spans = (records: Interval[]) => records.map((r) => [r.day, r.end - r.start]);

describe('split_into_intervals', () => {
  it.each([
    // zone, start (local), end (local), expected [day, length]
    ['Asia/Taipei', [2025, 2, 10, 23, 50], [2025, 2, 11, 0, 20], [['2025-03-10', 10 * minute], ['2025-03-11', 20 * minute]]],
    ['Asia/Taipei', [2025, 2, 10, 9, 0], [2025, 2, 10, 10, 0], [['2025-03-10', hour]]],
    ['Asia/Taipei', [2025, 2, 10, 22, 0], [2025, 2, 12, 1, 0], [['2025-03-10', 2 * hour], ['2025-03-11', 24 * hour], ['2025-03-12', hour]]],
    // The spring-forward night is one hour short, the fall-back night one hour long.
    ['Europe/Berlin', [2025, 2, 29, 23, 0], [2025, 2, 30, 4, 0], [['2025-03-29', hour], ['2025-03-30', 3 * hour]]],
    ['Europe/Berlin', [2025, 9, 25, 23, 0], [2025, 9, 26, 4, 0], [['2025-10-25', hour], ['2025-10-26', 5 * hour]]],
    // Midnight itself is skipped: the new day starts at 01:00.
    ['America/Santiago', [2024, 8, 7, 23, 30], [2024, 8, 8, 1, 30], [['2024-09-07', 30 * minute], ['2024-09-08', 30 * minute]]],
  ])('in %s from %j to %j', (tz, from, to, expected) => {
    use_time_zone(tz);
    const [y, mo, d, h, mi] = from;
    const start = new Date(y, mo, d, h, mi).getTime();
    const end = new Date(to[0], to[1], to[2], to[3], to[4]).getTime();
    const records = split_into_intervals(session(start), end);
    expect(spans(records)).toEqual(expected);
    // Pieces follow each other without a gap, all of the same session.
    expect(records[0].start).toBe(start);
    expect(records.at(-1)!.end).toBe(end);
    for (let i = 1; i < records.length; i++) expect(records[i].start).toBe(records[i - 1].end);
    expect(new Set(records.map((r) => r.uid)).size).toBe(records.length);
    expect(records.every((r) => r.session === key && r.item === 'a.md' && r.uid === `${key}/${r.start}`)).toBe(true);
    expect(records.every(is_interval)).toBe(true);
  });

  it('gives nothing while paused or up to a time not after the start', () => {
    expect(split_into_intervals(session(null), 5000)).toEqual([]);
    expect(split_into_intervals(session(5000), 5000)).toEqual([]);
    expect(split_into_intervals(session(5000), 4000)).toEqual([]);
  });
});

describe('the focus clock', () => {
  const index = build_note_index([note('a.md'), note('b.md')]);
  const a = index.all.get('a.md')!;
  const b = index.all.get('b.md')!;

  it('focus_elapsed counts the current run, never backwards', () => {
    expect(focus_elapsed(session(1000, 500), 3000)).toBe(2500);
    expect(focus_elapsed(session(5000, 500), 3000)).toBe(500);
    expect(focus_elapsed(session(null, 500), 9000)).toBe(500);
  });

  it('stop_focus_clock turns the run into pending records and pauses', () => {
    const tracker = { ...new_focus_tracker(), active: session(1000, 500) };
    stop_focus_clock(tracker, 4000);
    expect(tracker.active).toMatchObject({ elapsed: 3500, since: null, key });
    expect(tracker.pending.map((r) => [r.start, r.end])).toEqual([[1000, 4000]]);
    stop_focus_clock(tracker, 9000);
    expect(tracker.pending).toHaveLength(1);
  });

  it('parks the running focus when another entry is focused, and resumes it later', () => {
    const tracker = new_focus_tracker();
    start_focus(tracker, a, 1000);
    const first = tracker.active!.key;
    start_focus(tracker, b, 4000);
    expect(tracker.active).toMatchObject({ id: 'b.md', since: 4000, elapsed: 0 });
    expect(tracker.parked['a.md']).toMatchObject({ key: first, elapsed: 3000, since: null });
    start_focus(tracker, a, 10_000);
    expect(tracker.active).toMatchObject({ id: 'a.md', key: first, elapsed: 3000, since: 10_000 });
    expect(Object.keys(tracker.parked)).toEqual(['b.md']);
    expect(tracker.pending.map((r) => [r.item, r.start, r.end])).toEqual([
      ['a.md', 1000, 4000],
      ['b.md', 4000, 10_000],
    ]);
  });

  it('resumes a paused focus with the entry’s title and tags of now, and leaves a running one alone', () => {
    const tracker = { ...new_focus_tracker(), active: { ...session(null, 700), title: 'old', tags: [] } };
    start_focus(tracker, { ...a, title: 'new', tags: ['t'] }, 2000);
    expect(tracker.active).toMatchObject({ title: 'new', tags: ['t'], since: 2000, elapsed: 700 });
    start_focus(tracker, a, 5000);
    expect(tracker.active!.since).toBe(2000);
  });

  it('new_focus_session makes a fresh 32-digit key each time', () => {
    const one = new_focus_session(a, 5);
    expect(one.key).toMatch(/^[0-9a-f]{32}$/);
    expect(new_focus_session(a, 5).key).not.toBe(one.key);
    expect(one).toMatchObject({ id: 'a.md', title: a.title, elapsed: 0, since: 5 });
  });
});

describe('restore_focus_tracker', () => {
  const day = '2025-03-10';
  const index = build_note_index([
    note('a.md'),
    daily(`Daily/${day}.md`, '- 09:00:00 [[a]]\n- 10:00:00 plain\n'),
  ]);
  const link = [...index.all.values()].find((e) => e.body === '[[a]]')!;
  const record: Interval = { uid: `${key}/1`, session: key, day, item: 'gone.md', title: 'G', tags: [], start: 1, end: 2 };

  it('drops sessions of deleted entries but keeps their pending records', () => {
    const stored = { active: session(100), parked: { 'gone.md': { ...session(null, 5), id: 'gone.md' } }, pending: [record] };
    const tracker = restore_focus_tracker({ ...stored, active: { ...session(100), id: 'gone.md' } }, index);
    expect(tracker).toEqual({ active: null, parked: {}, pending: [record] });
  });

  it('follows links, joins sessions of one entry and reads an elapsed number as a paused session', () => {
    const tracker = restore_focus_tracker(
      {
        active: { ...session(100, 10), id: link.id },
        parked: { 'a.md': 20, [link.id]: { ...session(null, 30), id: link.id } },
        pending: [],
      },
      index,
    );
    expect(tracker.active).toEqual({ id: 'a.md', title: 'A', tags: ['x'], elapsed: 60, since: 100, key });
    expect(tracker.parked).toEqual({});
  });

  it.each<[string, unknown]>([
    ['nothing stored', null],
    ['a string', '"false"'],
    ['a list', []],
  ])('gives the empty tracker for %s', (_, stored) => {
    expect(restore_focus_tracker(stored, index)).toEqual(new_focus_tracker());
  });

  it('takes only fields of the right type and range', () => {
    const tracker = restore_focus_tracker(
      {
        active: { id: 'a.md', title: 5, tags: 'x', elapsed: 1.5, since: 'soon', key: 'short' },
        pending: [record, { ...record, end: 1 }, { ...record, day: '2025-02-30' }, { ...record, uid: '' }, 'x'],
      },
      index,
    );
    expect(tracker.active).toMatchObject({ id: 'a.md', title: index.all.get('a.md')!.title, tags: [], elapsed: 0, since: null });
    expect(tracker.active!.key).toMatch(/^[0-9a-f]{32}$/);
    expect(tracker.pending).toEqual([record]);
  });
});

describe('is_interval', () => {
  const good: Interval = { uid: 'k/1', session: 'k', day: '2024-05-01', item: 'a.md', title: '', tags: [], start: 0, end: 97_200_000 };
  it.each<[string, Partial<Interval> | Record<string, unknown>, boolean]>([
    ['a valid record of 27 hours', {}, true],
    ['end equal to start', { end: 0 }, false],
    ['a negative start', { start: -1, end: 5 }, false],
    ['more than 27 hours', { end: 97_200_001 }, false],
    ['an unreal day', { day: '2024-02-30' }, false],
    ['an empty session', { session: '' }, false],
    ['tags that are no list of strings', { tags: [1] }, false],
    ['a start that is text', { start: '0' }, false],
    ['a fractional time', { start: 0.5 }, false],
  ])('%s', (_, change, valid) => {
    expect(is_interval({ ...good, ...change })).toBe(valid);
  });
});
