import { describe, expect, it } from 'vitest';
import { can_go_next, can_go_previous, month_grid, step_month } from './calendar';
import { entry_menu_place, mode_menu_place, pane_menu_place, place_tooltip, tag_picker_place } from './placement';
import { use_time_zone } from './test_zone';

use_time_zone('America/New_York');

const win = { width: 1200, height: 400 };
const rect = (left: number, top: number, width: number, height: number) => ({ left, top, right: left + width, bottom: top + height });

describe('placement', () => {
  it.each([
    ['several tags widen the picker', { x: 600, y: 100 }, 3, { width: 326, left: 288, top: 92 }],
    ['one tag', { x: 600, y: 100 }, 1, { width: 268, left: 346, top: 102 }],
    ['near the left edge', { x: 10, y: 100 }, 0, { width: 268, left: 8, top: 102 }],
    ['near the bottom with an entry', { x: 600, y: 390 }, 1, { width: 268, left: 346, top: 122 }],
    ['near the bottom on a heading', { x: 600, y: 390 }, -1, { width: 268, left: 346, top: 294 }],
  ])('tag picker: %s', (_, anchor, tags, expected) => {
    expect(tag_picker_place(anchor, tags, win)).toEqual(expected);
  });

  it('pane menu: below the button, or beside it when it does not fit below', () => {
    expect(pane_menu_place(rect(1100, 20, 30, 30), { width: 226, height: 200 }, win)).toEqual({ top: 55, right: 66 });
    expect(pane_menu_place(rect(1100, 300, 30, 30), { width: 226, height: 200 }, win)).toEqual({ top: 188, right: 66 });
    expect(pane_menu_place(rect(1100, 300, 30, 30), { width: 226, height: 390 }, win)).toEqual({ top: 4, right: 105 });
    expect(pane_menu_place(rect(100, 300, 30, 30), { width: 226, height: 390 }, win)).toEqual({ top: 4, right: 1066 });
  });

  it('mode menu keeps 128 pixels above the bottom and at least 118 of height', () => {
    expect(mode_menu_place(rect(5, 300, 40, 40), { width: 800, height: 380 })).toEqual({ left: 4, top: 252, maxHeight: 118 });
    expect(mode_menu_place(rect(200, 30, 40, 40), win)).toEqual({ left: 190, top: 78, maxHeight: 316 });
  });

  it('entry menu stays inside the window for its item count', () => {
    expect(entry_menu_place({ x: 1190, y: 390 }, 3, win)).toEqual({ left: 996, top: 283 });
    expect(entry_menu_place({ x: 2, y: 2 }, 3, win)).toEqual({ left: 6, top: 6 });
  });

  it.each([
    ['centred below its control', rect(500, 20, 40, 30), { left: 470, top: 56 }],
    ['above when the window ends below', rect(500, 370, 40, 24), { left: 470, top: 340 }],
    ['inside the left edge', rect(0, 20, 20, 30), { left: 4, top: 56 }],
    ['inside the right edge', rect(1180, 20, 20, 30), { left: 1096, top: 56 }],
  ])('tooltip: %s', (_, anchor, expected) => {
    expect(place_tooltip(anchor, { width: 100, height: 24 }, win)).toEqual(expected);
  });
});

describe('calendar', () => {
  it.each([
    ['a month starting on a Sunday fills the first column', '2025-06-18', 0, 30],
    ['a month starting on a Saturday starts in the seventh column', '2025-02-03', 6, 28],
    ['leap February', '2024-02-29', 4, 29],
  ])('%s', (_, day, blanks, count) => {
    const grid = month_grid(day);
    expect([grid.blanks, grid.days.length, grid.days[0].slice(8)]).toEqual([blanks, count, '01']);
  });

  it('stops at 1900 and at the latest month', () => {
    expect(can_go_previous('1900-01-01')).toBe(false);
    expect(can_go_previous('1900-02-01')).toBe(true);
    expect(can_go_next('2025-03-01', '2025-03-15')).toBe(false);
    expect(can_go_next('2025-02-01', '2025-03-15')).toBe(true);
    expect(step_month('2025-01-01', -1)).toBe('2024-12-01');
  });
});
