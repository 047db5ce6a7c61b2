// The column rail's geometry and positioning: how many columns fit, how wide they are,
// which days the rail holds, and which column comes first after a change. Pure: the rail
// view measures, these functions decide.
import { add_days, day_range } from '../time/days';

export type RailMode = 'date' | 'tags' | 'focus';

export const column_gap = 10;
// Narrower areas show one rail column beside the side pane.
export const narrow_width = 780;
export const tag_column_width = 305;
export const rail_growth_days = 35;
export const rail_growth_limit = 5000;
export const rail_day_limit = 100_000;

// Rail columns plus the side pane.
export function total_columns(mode: RailMode, width: number, single: boolean, tagCount: number): number {
  if (single || width < narrow_width) return 2;
  if (mode !== 'tags') return 3;
  return Math.max(3, Math.min(6, tagCount + 1, Math.floor(width / tag_column_width)));
}

export function column_pitch(width: number, total: number): number {
  return (width + column_gap) / total;
}

// Oldest first from `earliest` to today, at most `rail_day_limit` days, then in date mode
// the future days that have notes or reminders.
export function day_list(earliest: string, today: string, future: readonly string[], mode: RailMode): string[] {
  const oldest = add_days(today, 1 - rail_day_limit);
  const from = earliest === '' || earliest > today ? today : earliest < oldest ? oldest : earliest;
  const days = day_range(from, today, rail_day_limit);
  if (mode === 'date') for (const later of future) if (later > today) days.push(later);
  return days;
}

// What the rail remembers of its last positioning and scrolling.
export interface RailMemory {
  positioned: boolean;
  len: number;
  jump: number;
  cols: number;
  index: number;
  anchor: string;
}

export function fresh_rail_memory(): RailMemory {
  return { positioned: false, len: 0, jump: 0, cols: 0, index: 0, anchor: '' };
}

export interface RailPlacement {
  mode: RailMode;
  keys: readonly string[];
  visible: number;
  jumpNo: number;
  target: string;
  today: string;
}

// The first visible column after a change, and whether the rail goes to its end.
// A jump (or the first positioning) makes the target day the last visible column; else
// day modes keep the remembered anchor day as the last visible column, and tags mode
// stays at the end when it was there, or on the remembered first column.
export function place_rail(memory: RailMemory, placement: RailPlacement): { first: number; end: boolean } {
  const { mode, keys, visible, jumpNo, target, today } = placement;
  const most = Math.max(keys.length - visible, 0);
  let first: number;
  if (!memory.positioned || memory.jump !== jumpNo) {
    if (mode === 'tags') first = 0;
    else {
      const wanted = keys.indexOf(target);
      const at = wanted >= 0 ? wanted : keys.indexOf(today);
      first = Math.min(most, (at >= 0 ? at : keys.length - 1) - visible + 1);
    }
  } else if (mode !== 'tags') {
    const anchor = memory.anchor === '' ? -1 : keys.indexOf(memory.anchor);
    first = anchor >= 0 ? anchor - visible + 1 : memory.index;
  } else if (memory.index >= memory.len - memory.cols && memory.len >= memory.cols) {
    first = most;
  } else {
    first = memory.index;
  }
  first = Math.max(0, first);
  return { first: Math.min(first, most), end: first >= most };
}

// The memory after a positioning or a scroll to `left`.
export function remember_rail(
  keys: readonly string[],
  visible: number,
  pitch: number,
  left: number,
  jumpNo: number,
): RailMemory {
  const index = pitch > 0 ? Math.round(left / pitch) : 0;
  const last = Math.min(keys.length - 1, index + visible - 1);
  return { positioned: true, len: keys.length, jump: jumpNo, cols: visible, index, anchor: last >= 0 ? keys[last] : '' };
}

// Whether a scroll to `left` should reach further into the past.
export function rail_should_grow(mode: RailMode, left: number, pitch: number, days: number, scrollable: boolean): boolean {
  return mode !== 'tags' && scrollable && left < 2 * pitch && days < rail_growth_limit;
}

// The window of columns the rail renders around the first visible one.
export function rail_window(first: number, visible: number, count: number, overscan: number): { start: number; end: number } {
  const start = Math.max(0, Math.min(first, count - visible) - overscan);
  return { start, end: Math.min(count, first + visible + overscan) };
}

// The columns the rail renders, in the rail's order: the window from `start` to `end`,
// and the held column (-1 for none) wherever it is.
export function shown_columns(start: number, end: number, held: number): number[] {
  const shown: number[] = [];
  if (held >= 0 && held < start) shown.push(held);
  for (let index = start; index < end; index++) shown.push(index);
  if (held >= end) shown.push(held);
  return shown;
}

// The start of the column nearest to `left`, `columns` columns further on, within the
// rail's scroll range 0 to `most`.
export function column_start(left: number, pitch: number, most: number, columns = 0): number {
  if (pitch <= 0) return left;
  return Math.max(0, Math.min(most, (Math.round(left / pitch) + columns) * pitch));
}
