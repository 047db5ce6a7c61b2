import { describe, expect, it } from 'vitest';
import { monday_weekday, period_days, period_focus_stats } from './periods';
import { use_time_zone } from './test_zone';

use_time_zone('Europe/Berlin');

const minute = 60_000;
const at = (day: string, minutes: number, item = 'a', tags: string[] = []) => ({ day, item, tags, start: 0, end: minutes * minute });

describe('period_days', () => {
  it.each([
    ['week of a Wednesday', '2025-03-19', false, 0, '2025-03-17', '2025-03-23', 7],
    ['week holding a Sunday', '2025-03-23', false, 0, '2025-03-17', '2025-03-23', 7],
    ['week before, across the clock change', '2025-04-02', false, -1, '2025-03-24', '2025-03-30', 7],
    ['February of a leap year', '2024-02-10', true, 0, '2024-02-01', '2024-02-29', 29],
    ['month before March 31', '2025-03-31', true, -1, '2025-02-01', '2025-02-28', 28],
    ['month after January 31', '2025-01-31', true, 1, '2025-02-01', '2025-02-28', 28],
    ['month across a year end', '2025-01-15', true, -1, '2024-12-01', '2024-12-31', 31],
  ])('%s', (_, day, month, offset, first, last, count) => {
    const days = period_days(day, month, offset);
    expect([days[0], days.at(-1), days.length]).toEqual([first, last, count]);
    expect(new Set(days).size).toBe(count);
  });

  it('counts weekdays from Monday', () => {
    expect(monday_weekday('2025-03-17')).toBe(0);
    expect(monday_weekday('2025-03-23')).toBe(6);
  });
});

describe('period_focus_stats', () => {
  const log = [at('2025-02-01', 10), at('2025-02-15', 20), at('2025-02-16', 40), at('2025-02-28', 80), at('2025-03-01', 5, 'b', ['x']), at('2025-03-15', 7, 'a', ['y', 'x'])];

  it.each([
    ['March 15 compares with February 1 to 15', '2025-03-15', 30, true],
    ['March 30 clamps the end to February 28', '2025-03-30', 150, true],
    ['March 31 is whole and compares all of February', '2025-03-31', 150, false],
  ])('%s', (_, today, previous, partial) => {
    const stats = period_focus_stats({ intervals: log }, today, true, '', today);
    expect([stats.previous / minute, stats.partial, stats.sum / minute]).toEqual([previous, partial, 12]);
  });

  it('compares a past month with the whole month before it', () => {
    const stats = period_focus_stats({ intervals: log }, '2025-03-10', true, '', '2025-05-02');
    expect([stats.previous / minute, stats.partial]).toEqual([150, false]);
  });

  it('totals days, first tags and items, most first, and counts only the filtered item', () => {
    const stats = period_focus_stats({ intervals: log }, '2025-03-15', true, '', '2025-03-31');
    expect(stats.tags).toEqual([['y', 7 * minute], ['x', 5 * minute]]);
    expect(stats.items).toEqual([['a', 7 * minute], ['b', 5 * minute]]);
    expect(stats.max).toBe(7 * minute);
    expect(stats.times.get('2025-03-01')).toBe(5 * minute);
    const only = period_focus_stats({ intervals: log }, '2025-03-15', true, 'b', '2025-03-31');
    expect([only.sum, only.previous]).toEqual([5 * minute, 0]);
  });

  it('gives an empty week a max of 1 and no totals', () => {
    const stats = period_focus_stats({ intervals: [] }, '2025-03-15', false, '', '2025-03-15');
    expect([stats.sum, stats.max, stats.tags, stats.period.length]).toEqual([0, 1, [], 7]);
  });
});
