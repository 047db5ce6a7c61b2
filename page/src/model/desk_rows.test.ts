import { describe, expect, it } from 'vitest';
import { column_rows } from './column_rows';
import { parse_drag_payload } from './drag';
import { parse_daily_entries } from './entries';
import { fresh_swipe, hide_swipe_step, swipe_step, type SwipeState } from './gestures';
import { mark_reminders } from './reminders';
import { daily } from './test_docs';
import { use_time_zone } from './test_zone';
import type { Entry } from './types';

use_time_zone('Asia/Taipei');

const entries = (day: string, text: string): Entry[] => parse_daily_entries(daily(`Daily/${day}.md`, text));

describe('column_rows', () => {
  const day = entries('2025-03-10', '- 08:00 a #x\n- 09:00 - [x] b\n- 10:00 c #x\n- 11:00 - [ ] d\n');
  const [d, c, b, a] = day;
  const due = entries('2025-03-01', '- 07:00 call 📅 2025-03-10\n- 07:30 e 📅 2025-03-10\n');
  const none = { pins: new Set<string>(), hideCompleted: false, tag: '' };

  it('lists the day, then reminders not among them, and splits off pins and reminders', () => {
    const rows = column_rows(day, [...due, c], { ...none, pins: new Set([a.id, due[0].id]) });
    expect(rows.pinned.map((e) => e.body)).toEqual(['a #x', 'e 📅 2025-03-10']);
    expect(rows.due.map((e) => e.body)).toEqual(['call 📅 2025-03-10']);
    expect(rows.regular).toEqual([d, c, b]);
  });

  it('leaves out ticked tasks and rows without the filter tag, counting the hidden ones', () => {
    expect(column_rows(day, [], { ...none, hideCompleted: true })).toMatchObject({ hidden: 1, unfiltered: 4 });
    const filtered = column_rows(day, [], { ...none, tag: 'x', hideCompleted: true });
    expect(filtered.regular).toEqual([c, a]);
    expect(filtered).toMatchObject({ hidden: 0, unfiltered: 4 });
  });
});

describe('mark_reminders', () => {
  const entry = (text: string) => entries('2025-03-01', `- 09:00 ${text}\n`)[0];
  const shown = (text: string) =>
    mark_reminders(entry(text), text)
      .map((piece) => (piece.marker ? '[icon]' : piece.text))
      .join('');

  it.each([
    ['an emoji marker and its blanks', 'Dentist 📅 2025-03-12 at 9', 'Dentist[icon]2025-03-12 at 9'],
    ['a variation selector', 'Tax 🗓️2025-04-01', 'Tax[icon]2025-04-01'],
    ['a ">" marker', 'Pay rent >2025-03-05', 'Pay rent [icon]2025-03-05'],
    ['a Chinese date', '繳費 📆 2025年3月7日', '繳費[icon]2025年3月7日'],
    ['an arrow is no marker', 'a -> 2025-03-05', 'a -> 2025-03-05'],
    ['an escaped ">"', 'a \\>2025-03-05', 'a \\>2025-03-05'],
    ['a comparison', 'x >= 2025', 'x >= 2025'],
    ['no date after the marker', 'see 📅 soon', 'see 📅 soon'],
    ['text without markers', 'plain text 2025-03-05', 'plain text 2025-03-05'],
  ])('%s', (_, text, expected) => {
    expect(shown(text)).toBe(expected);
  });

  it('marks only the dates that are reminders of the entry', () => {
    const e = entry('a 📅 2025-03-12');
    expect(mark_reminders(e, 'b 📅 2025-03-13').map((piece) => piece.marker === true)).toEqual([false]);
  });

  it('leaves whole notes alone', () => {
    const note = { ...entry('a 📅 2025-03-12'), time: '' };
    expect(mark_reminders(note, 'a 📅 2025-03-12')).toEqual([{ text: 'a 📅 2025-03-12' }]);
  });
});

describe('parse_drag_payload', () => {
  const known = (id: string) => id === 'Daily/2025-03-10.md::09:00';
  it.each([
    ['a row of this page', '{"id":"Daily/2025-03-10.md::09:00","tag":"home"}', { id: 'Daily/2025-03-10.md::09:00', tag: 'home' }],
    ['from a day column', '{"id":"Daily/2025-03-10.md::09:00","tag":""}', { id: 'Daily/2025-03-10.md::09:00', tag: '' }],
    ['an unknown id', '{"id":"elsewhere","tag":""}', null],
    ['an invalid tag', '{"id":"Daily/2025-03-10.md::09:00","tag":"a b"}', null],
    ['a tag of digits', '{"id":"Daily/2025-03-10.md::09:00","tag":"2025"}', null],
    ['no tag', '{"id":"Daily/2025-03-10.md::09:00"}', null],
    ['a number id', '{"id":7,"tag":""}', null],
    ['an array', '["Daily/2025-03-10.md::09:00",""]', null],
    ['not JSON', 'Daily/2025-03-10.md::09:00', null],
    ['empty', '', null],
    ['oversized', `{"id":"${'x'.repeat(5000)}","tag":""}`, null],
  ])('%s', (_, text, expected) => {
    expect(parse_drag_payload(text, known)).toEqual(expected);
  });
});

describe('wheel gestures', () => {
  const run = (moves: Array<[number, number]>) => {
    let state: SwipeState = fresh_swipe();
    const out: number[] = [];
    for (const [dx, at] of moves) {
      const step = swipe_step(state, dx, at);
      state = step.state;
      out.push(step.move);
    }
    return out;
  };

  it('moves once per gesture after 23 px, again after a pause or a turn', () => {
    expect(run([[11, 0], [11, 10]])).toEqual([0, 0]);
    expect(run([[11, 0], [12, 10], [40, 20], [40, 30]])).toEqual([0, 1, 0, 0]);
    expect(run([[30, 0], [30, 200]])).toEqual([1, 1]);
    expect(run([[30, 0], [-30, 10]])).toEqual([1, -1]);
  });

  it('hides after 10 px of downward travel, resets on sideways or Control wheels', () => {
    const wheel = (deltaY: number, extra = {}) => ({ deltaX: 0, deltaY, deltaMode: 0, ctrlKey: false, ...extra });
    let state = { travel: 0, last: -Infinity };
    let step = hide_swipe_step(state, wheel(6), 0);
    expect(step.hide).toBe(false);
    state = step.state;
    expect(hide_swipe_step(state, wheel(4), 50).hide).toBe(true);
    expect(hide_swipe_step(state, wheel(4), 300).hide).toBe(false);
    expect(hide_swipe_step(state, wheel(4, { ctrlKey: true }), 50).hide).toBe(false);
    expect(hide_swipe_step(state, wheel(4, { deltaX: 5 }), 50).hide).toBe(false);
    expect(hide_swipe_step(state, wheel(1, { deltaMode: 1 }), 50).hide).toBe(true);
    expect(hide_swipe_step(state, wheel(-4), 50, true).hide).toBe(true);
  });
});
