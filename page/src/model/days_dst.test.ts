import { afterAll, describe, expect, it } from 'vitest';
import { add_days, day_text, local_time } from '../time/days';
import { parse_daily_entries } from './entries';
import { daily } from './test_docs';
import { time_zone, use_time_zone } from './test_zone';

const zone = time_zone();
afterAll(() => {
  use_time_zone(zone);
});

// Spring-forward and fall-back days of each zone, and its UTC offsets (hours) before and after.
describe.each([
  { tz: 'Europe/Berlin', spring: '2025-03-30', fall: '2025-10-26', winter: 1, summer: 2 },
  { tz: 'America/New_York', spring: '2025-03-09', fall: '2025-11-02', winter: -5, summer: -4 },
])('day texts across daylight saving in $tz', ({ tz, spring, fall, winter, summer }) => {
  it('runs in the zone it asks for', () => {
    use_time_zone(tz);
    expect(new Date(2025, 0, 15).getTimezoneOffset()).toBe(-winter * 60);
    expect(new Date(2025, 6, 15).getTimezoneOffset()).toBe(-summer * 60);
  });

  it('add_days never skips or repeats a date at a change', () => {
    use_time_zone(tz);
    for (const change of [spring, fall]) {
      const before = add_days(change, -1);
      expect(add_days(before, 1)).toBe(change);
      expect(add_days(change, 1)).toBe(add_days(before, 2));
      expect(add_days(add_days(change, 1), -1)).toBe(change);
    }
    // Walking a whole year a day at a time meets every date once.
    const seen = new Set<string>();
    for (let day = '2025-01-01'; day < '2026-01-01'; day = add_days(day, 1)) seen.add(day);
    expect(seen.size).toBe(365);
  });

  it('entry times on change days are local wall-clock times', () => {
    use_time_zone(tz);
    const hour = 3600_000;
    const [late, early] = parse_daily_entries(daily(`Daily/${fall}.md`, '- 00:30:00 early\n- 23:30 late\n'));
    const [y, m, d] = fall.split('-').map(Number);
    expect(early.timestamp).toBe(Date.UTC(y, m - 1, d, 0, 30) - summer * hour);
    expect(late.timestamp).toBe(Date.UTC(y, m - 1, d, 23, 30) - winter * hour);
    // Midnight of the fall-back day and the last minute of it are the same local date.
    expect(day_text(local_time(fall))).toBe(fall);
    expect(day_text(local_time(fall, '23:59:59'))).toBe(fall);
    expect(day_text(local_time(spring, '23:59'))).toBe(spring);
  });
});
