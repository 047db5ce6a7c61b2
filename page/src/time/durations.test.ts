import { afterAll, describe, expect, it } from 'vitest';
import { format_clock, format_duration, format_hour_minute } from './durations';
import { time_zone, use_time_zone } from '../model/test_zone';

const zone = time_zone();
afterAll(() => use_time_zone(zone));

describe('focus time formats', () => {
  it.each([
    [0, '00:00'],
    [999, '00:00'],
    [65_000, '01:05'],
    [3_599_999, '59:59'],
    [3_600_000, '1:00:00'],
    [3_725_000, '1:02:05'],
    [36_000_000 + 61_000, '10:01:01'],
    [-5000, '00:00'],
  ])('format_clock(%i) is %s', (ms, text) => {
    expect(format_clock(ms)).toBe(text);
  });

  it.each([
    [0, '0m'],
    [-1, '0m'],
    [1, '1s'],
    [500, '1s'],
    [59_999, '59s'],
    [60_000, '1m'],
    [3_599_999, '59m'],
    [3_600_000, '1h 00m'],
    [3_900_000, '1h 05m'],
    [90_000_000, '25h 00m'],
  ])('format_duration(%i) is %s', (ms, text) => {
    expect(format_duration(ms)).toBe(text);
  });

  it('format_hour_minute is local time', () => {
    use_time_zone('Asia/Taipei');
    expect(format_hour_minute(Date.UTC(2025, 2, 10, 1, 5))).toBe('09:05');
    use_time_zone('America/New_York');
    expect(format_hour_minute(Date.UTC(2025, 2, 10, 1, 5))).toBe('21:05');
  });
});
