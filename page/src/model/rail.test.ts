import { describe, expect, it } from 'vitest';
import { add_days } from '../time/days';
import {
  column_pitch,
  column_start,
  day_list,
  fresh_rail_memory,
  place_rail,
  rail_should_grow,
  rail_window,
  shown_columns,
  remember_rail,
  total_columns,
} from './rail';

describe('total_columns', () => {
  it.each([
    ['date mode', 'date', 1600, false, 0, 3],
    ['focus mode', 'focus', 1600, false, 0, 3],
    ['a window under 780 px', 'date', 779, false, 0, 2],
    ['780 px is wide enough', 'date', 780, false, 0, 3],
    ['the single-column preference', 'tags', 2000, true, 9, 2],
    ['7 tags in 2000 px', 'tags', 2000, false, 7, 6],
    ['1 tag', 'tags', 2000, false, 1, 3],
    ['no tags', 'tags', 2000, false, 0, 3],
    ['4 tags, room for 5', 'tags', 1525, false, 4, 5],
    ['many tags, room for 4', 'tags', 1250, false, 12, 4],
  ] as const)('%s', (_, mode, width, single, tags, total) => {
    expect(total_columns(mode, width, single, tags)).toBe(total);
  });

  it('divides the area with one gap per column', () => {
    expect(column_pitch(1590, 3)).toBe(533.3333333333334);
    expect(column_pitch(990, 2) - 10).toBe(490);
  });
});

describe('day_list', () => {
  it('runs from the earliest day to today, then the future days in date mode only', () => {
    expect(day_list('2025-02-27', '2025-03-02', ['2025-03-01', '2025-03-09'], 'date')).toEqual([
      '2025-02-27',
      '2025-02-28',
      '2025-03-01',
      '2025-03-02',
      '2025-03-09',
    ]);
    expect(day_list('2025-03-01', '2025-03-02', ['2025-03-09'], 'focus')).toEqual(['2025-03-01', '2025-03-02']);
  });

  it('is never longer than 100000 days, keeping the newest', () => {
    const days = day_list('1700-01-01', '2025-03-02', [], 'date');
    expect(days).toHaveLength(100_000);
    expect(days[days.length - 1]).toBe('2025-03-02');
    expect(days[0]).toBe(add_days('2025-03-02', -99_999));
  });
});

describe('place_rail', () => {
  const days = day_list('2025-01-01', '2025-03-10', ['2025-03-14'], 'date');
  const base = { mode: 'date' as const, keys: days, visible: 2, jumpNo: 1, target: 'today', today: '2025-03-10' };

  it('makes today the last visible column at first', () => {
    const placed = place_rail(fresh_rail_memory(), base);
    expect(days[placed.first + 1]).toBe('2025-03-10');
    expect(placed.end).toBe(false);
  });

  it('makes a jumped-to day the last visible column, and the last days end the rail', () => {
    const memory = remember_rail(days, 2, 500, 0, 1);
    expect(days[place_rail(memory, { ...base, jumpNo: 2, target: '2025-02-01' }).first + 1]).toBe('2025-02-01');
    expect(place_rail(memory, { ...base, jumpNo: 2, target: '2025-03-14' })).toEqual({ first: days.length - 2, end: true });
  });

  it('keeps the anchor day in place when older days are added at the left', () => {
    const memory = remember_rail(days, 2, 500, 10 * 500, 1);
    expect(memory.anchor).toBe(days[11]);
    const grown = day_list(add_days('2025-01-01', -35), '2025-03-10', ['2025-03-14'], 'date');
    const placed = place_rail(memory, { ...base, keys: grown });
    expect(grown[placed.first + 1]).toBe(days[11]);
    expect(placed.first).toBe(10 + 35);
  });

  it('keeps the remembered index when the anchor is gone', () => {
    const memory = { ...remember_rail(days, 2, 500, 3 * 500, 1), anchor: '1999-01-01' };
    expect(place_rail(memory, base).first).toBe(3);
  });

  it('in tags mode starts at the first column, and stays at the end when it was there', () => {
    const tags = ['a', 'b', 'c', 'd', 'e'];
    const tagBase = { ...base, mode: 'tags' as const, keys: tags };
    expect(place_rail(fresh_rail_memory(), tagBase).first).toBe(0);
    const atEnd = remember_rail(tags, 2, 500, 3 * 500, 1);
    expect(place_rail(atEnd, { ...tagBase, keys: [...tags, 'f'] })).toEqual({ first: 4, end: true });
    const middle = remember_rail(tags, 2, 500, 1 * 500, 1);
    expect(place_rail(middle, { ...tagBase, keys: [...tags, 'f'] })).toEqual({ first: 1, end: false });
  });
});

describe('rail_should_grow and rail_window', () => {
  it('grows day rails scrolled near their left end while they are short enough', () => {
    expect(rail_should_grow('date', 999, 500, 46, true)).toBe(true);
    expect(rail_should_grow('date', 1000, 500, 46, true)).toBe(false);
    expect(rail_should_grow('focus', 0, 500, 4999, true)).toBe(true);
    expect(rail_should_grow('date', 0, 500, 5000, true)).toBe(false);
    expect(rail_should_grow('tags', 0, 500, 10, true)).toBe(false);
    expect(rail_should_grow('date', 0, 500, 10, false)).toBe(false);
  });

  it('renders the visible columns and a few on each side', () => {
    expect(rail_window(100, 2, 5000, 3)).toEqual({ start: 97, end: 105 });
    expect(rail_window(0, 2, 5000, 3)).toEqual({ start: 0, end: 5 });
    expect(rail_window(4998, 2, 5000, 3)).toEqual({ start: 4995, end: 5000 });
  });

  it('keeps the held column in the rail order wherever it is', () => {
    expect(shown_columns(97, 100, -1)).toEqual([97, 98, 99]);
    expect(shown_columns(97, 100, 98)).toEqual([97, 98, 99]);
    expect(shown_columns(97, 100, 3)).toEqual([3, 97, 98, 99]);
    expect(shown_columns(97, 100, 100)).toEqual([97, 98, 99, 100]);
  });

  it.each([
    ['a move from a column start', 1000, -1, 500],
    ['a move from the middle of a smooth scroll counts from the nearest column', 1240, 1, 1500],
    ['a move past the start stops there', 200, -1, 0],
    ['a move past the end stops there', 2400, 1, 2450],
    ['coming to rest on the nearest column', 1260, 0, 1500],
  ])('column_start: %s', (_name, left, columns, expected) => {
    expect(column_start(left, 500, 2450, columns)).toBe(expected);
  });
});
