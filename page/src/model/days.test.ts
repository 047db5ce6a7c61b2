import { describe, expect, it } from 'vitest';
import { add_days, day_range, day_text, entry_day, is_calendar_day, local_time, newest_first } from '../time/days';
import { note_name, strip_md } from './names';
import type { Entry } from './types';
import { use_time_zone } from './test_zone';

use_time_zone('Asia/Taipei');

const item = (id: string, timestamp: number, date = ''): Entry => ({
  id, path: id, title: id, tags: [], time: '', date, timestamp, body: '', start: -1, end: -1, suffix: '',
});

describe('day texts in a zone without daylight saving (UTC+8)', () => {
  it('runs in the zone the file asks for', () => {
    expect(new Date(0).getTimezoneOffset()).toBe(-480);
  });

  it('day_text formats the local date, zero padded', () => {
    // 2024-12-31 16:30 UTC is already the next day in UTC+8.
    expect(day_text(Date.UTC(2024, 11, 31, 16, 30))).toBe('2025-01-01');
    expect(day_text(new Date(2025, 2, 7, 23, 59))).toBe('2025-03-07');
  });

  it.each([
    ['2024-02-29', true],
    ['2023-02-29', false],
    ['2000-02-29', true],
    ['1900-02-29', false],
    ['1900-01-01', true],
    ['1899-12-31', false],
    ['2025-04-31', false],
    ['2025-13-01', false],
    ['2025-00-10', false],
    ['9999-12-31', true],
    ['2025-3-07', false],
    ['２０２５-03-07', false],
    [' 2025-03-07', false],
  ])('is_calendar_day(%j) is %s', (text, expected) => {
    expect(is_calendar_day(text)).toBe(expected);
  });

  it.each([
    ['2025-01-31', 1, '2025-02-01'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2025-01-01', -1, '2024-12-31'],
    ['2025-03-07', 365, '2026-03-07'],
    ['2025-03-07', 0, '2025-03-07'],
    ['2025-02-30', 1, ''],
  ])('add_days(%j, %i) is %j', (day, n, expected) => {
    expect(add_days(day, n)).toBe(expected);
  });

  it('local_time reads days and times with or without seconds', () => {
    expect(local_time('2025-03-07')).toBe(Date.UTC(2025, 2, 6, 16));
    expect(local_time('2025-03-07', '09:30')).toBe(Date.UTC(2025, 2, 7, 1, 30));
    expect(local_time('2025-03-07', '09:30:15')).toBe(Date.UTC(2025, 2, 7, 1, 30, 15));
    // Years below 100 are not read as 19xx.
    expect(day_text(local_time('0099-03-07', '00:00'))).toBe('0099-03-07');
    expect([local_time('2025-03-07', '24:00'), local_time('2025-03-07', '9:30'), local_time('2025-3-7')]).toEqual([NaN, NaN, NaN]);
  });

  it('entry_day prefers the date, then the local day of the timestamp', () => {
    expect(entry_day(item('a', Date.UTC(2025, 0, 1), '2024-05-01'))).toBe('2024-05-01');
    expect(entry_day(item('a', Date.UTC(2025, 0, 1, 17)))).toBe('2025-01-02');
    expect(entry_day(item('a', NaN))).toBe('');
  });

  it('newest_first is stable and counts a missing timestamp as 0', () => {
    const list = [item('a', 1), item('b', NaN), item('c', 5), item('d', 1), item('e', 0)];
    expect(newest_first(list).map((e) => e.id)).toEqual(['c', 'a', 'd', 'b', 'e']);
    expect(list.map((e) => e.id)).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it.each([
    ['Notes/Sub/Plan.md', 'Plan', 'Notes/Sub/Plan'],
    ['Plan.MD', 'Plan', 'Plan'],
    ['a.md.md', 'a.md', 'a.md'],
    ['Notes/v1.2', 'v1.2', 'Notes/v1.2'],
  ])('note_name and strip_md of %j', (path, name, stripped) => {
    expect([note_name(path), strip_md(path)]).toEqual([name, stripped]);
  });
});

describe('day_range', () => {
  it('counts through month ends, leap days and years', () => {
    expect(day_range('2024-02-27', '2024-03-02')).toEqual(['2024-02-27', '2024-02-28', '2024-02-29', '2024-03-01', '2024-03-02']);
    expect(day_range('2023-12-30', '2024-01-01')).toEqual(['2023-12-30', '2023-12-31', '2024-01-01']);
    expect(day_range('2025-03-02', '2025-03-01')).toEqual([]);
    expect(day_range('2025-03-01', '2025-03-31', 3)).toEqual(['2025-03-01', '2025-03-02', '2025-03-03']);
  });

  it('agrees with add_days over years', () => {
    const days = day_range('1999-12-01', '2001-03-01');
    expect(days.every((day, i) => i === 0 || add_days(days[i - 1], 1) === day)).toBe(true);
  });
});
