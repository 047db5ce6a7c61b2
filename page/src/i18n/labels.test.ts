import { afterEach, describe, expect, it, vi } from 'vitest';
vi.stubEnv('TZ', 'America/New_York');
import { date_break_label, month_label, note_count_label, short_date_label, tag_color_label, weekday_label, weekday_labels } from './labels';
import { resolve_language } from './messages';

afterEach(() => {
  resolve_language('zh-Hant');
});

const both = <T>(make: () => T): [T, T] => {
  resolve_language('zh-Hant');
  const chinese = make();
  resolve_language('en');
  return [chinese, make()];
};

describe('labels', () => {
  it.each([
    ['short_date_label 2025-01-05', () => short_date_label('2025-01-05'), ['1/5', 'Jan 5']],
    ['short_date_label 2025-12-31', () => short_date_label('2025-12-31'), ['12/31', 'Dec 31']],
    ['note_count_label 0', () => note_count_label(0), ['0 則便條', '0 notes']],
    ['note_count_label 1', () => note_count_label(1), ['1 則便條', '1 note']],
    ['note_count_label 12', () => note_count_label(12), ['12 則便條', '12 notes']],
    ['tag_color_label', () => tag_color_label('work'), ['設定 #work 顏色', 'Set color for #work']],
    ['weekday_label of a Sunday', () => weekday_label('2025-01-05'), ['週日', 'Sun']],
    ['month_label', () => month_label('2025-01-31'), ['January 2025', 'January 2025']],
  ])('%s', (_, make, expected) => {
    expect(both(make)).toEqual(expected);
  });

  it('lists weekdays Sunday first, or Monday first with the flag', () => {
    resolve_language('en');
    expect(weekday_labels()).toEqual(['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']);
    expect(weekday_labels(true)).toEqual(['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']);
    resolve_language('zh-Hant');
    expect(weekday_labels(true).join('')).toBe('一二三四五六日');
  });

  // New York leaves daylight-saving time on 2025-11-02; the label must not slip a day.
  it('takes the weekday of a day text in local time, across a clock change', () => {
    resolve_language('en');
    expect(weekday_label('2025-11-02')).toBe('Sun');
    expect(weekday_label('2025-03-09')).toBe('Sun');
    expect(weekday_label(new Date(2025, 10, 2, 0, 30))).toBe('Sun');
  });
});

describe('date_break_label', () => {
  it.each([
    ['zh-Hant', '', '無日期'],
    ['zh-Hant', '2025-03-10', '今天'],
    ['zh-Hant', '2025-03-09', '昨天'],
    ['zh-Hant', '2025-01-05', '1/5'],
    ['zh-Hant', '2024-12-31', '2024/12/31'],
    ['en', '', 'No date'],
    ['en', '2025-03-10', 'Today'],
    ['en', '2025-03-09', 'Yesterday'],
    ['en', '2025-01-05', 'Jan 5'],
    ['en', '2024-12-31', 'Dec 31, 2024'],
    ['en', '2025-03-11', 'Mar 11'],
  ] as const)('%s %s', (language, day, label) => {
    resolve_language(language);
    expect(date_break_label(day, '2025-03-10')).toBe(label);
  });

  it('knows yesterday across a year', () => {
    resolve_language('en');
    expect(date_break_label('2024-12-31', '2025-01-01')).toBe('Yesterday');
  });
});
