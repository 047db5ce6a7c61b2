import { afterEach, describe, expect, it } from 'vitest';
import { resolve_language } from './messages';
import { focus_comparison, hidden_pins_text, note_focus_text, period_label, week_day_title } from './panel_labels';

afterEach(() => resolve_language('zh-Hant'));

const minute = 60_000;

describe('focus_comparison', () => {
  it.each([
    ['a difference under a second is the same', 10 * minute + 900, 10 * minute, false, false, 'Same as last week', '與上週持平'],
    ['one second more counts', 10 * minute + 1000, 10 * minute, false, false, '1s more than last week', '比上週多 1s'],
    ['less in a partial month', 5 * minute, 65 * minute, true, true, '1h 00m less than the same point last month', '比上月同期少 1h 00m'],
  ])('%s', (_, sum, previous, month, partial, english, chinese) => {
    resolve_language('en');
    expect(focus_comparison(sum, previous, month, partial)).toBe(english);
    resolve_language('zh-Hant');
    expect(focus_comparison(sum, previous, month, partial)).toBe(chinese);
  });

  it('shows nothing without time in the period before', () => {
    expect(focus_comparison(5 * minute, 0, false, false)).toBe('');
  });
});

describe('labels', () => {
  it('words counts in both languages, singular for one', () => {
    resolve_language('en');
    expect([week_day_title('2025-01-06', 1), week_day_title('2025-01-06', 3)]).toEqual(['Jan 6 Mon · 1 item', 'Jan 6 Mon · 3 items']);
    expect([hidden_pins_text(1), note_focus_text(65 * minute, 2)]).toEqual(['1 completed task hidden', '1h 05m · 2 sessions']);
    expect([period_label(['2025-01-01', '2025-01-31'], true), period_label(['2025-03-17', '2025-03-23'], false)]).toEqual(['January 2025', 'Mar 17 – Mar 23']);
    resolve_language('zh-Hant');
    expect([week_day_title('2025-01-06', 3), hidden_pins_text(2), note_focus_text(minute, 1)]).toEqual(['1/6 週一 · 3 項', '已隱藏 2 則完成的待辦', '專注 1m · 1 次']);
    expect(period_label(['2025-01-01', '2025-01-31'], true)).toBe('2025 年 1 月');
  });
});
