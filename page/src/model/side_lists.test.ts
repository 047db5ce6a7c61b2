import { describe, expect, it } from 'vitest';
import { build_note_index } from './note_index';
import { pin_list, pin_tabs, week_rows } from './side_lists';
import { daily } from './test_docs';
import { use_time_zone } from './test_zone';
import { build_timeline } from './timeline';
import type { Entry } from './types';

use_time_zone('Asia/Taipei');

describe('week_rows', () => {
  const docs = [
    daily('Daily/2025-03-10.md', '- 09:00 [ ] due Wednesday 📅 2025-03-12\n- 10:00 [ ] today task\n- 11:00 plain note\n- 12:00 [x] done today\n'),
    daily('Daily/2025-03-12.md', '- 08:00 [ ] written and due 📅 2025-03-12\n- 09:00 [ ] due later 📅 2025-03-20\n'),
  ];
  const index = build_note_index(docs);
  const timeline = build_timeline(index.days);
  const bodies = (rows: Entry[]) => rows.map((e) => e.body);

  it('lists due entries and undated tasks once per day, newest first', () => {
    const week = week_rows('2025-03-10', index.days, timeline.dueByDay, false);
    expect(week.map((w) => w.day)).toEqual(['2025-03-10', '2025-03-11', '2025-03-12', '2025-03-13', '2025-03-14', '2025-03-15', '2025-03-16']);
    expect(bodies(week[0].rows)).toEqual(['[x] done today', '[ ] today task']);
    expect(bodies(week[2].rows)).toEqual(['[ ] written and due 📅 2025-03-12', '[ ] due Wednesday 📅 2025-03-12']);
    expect(week.flatMap((w) => w.rows).some((e) => e.body.includes('due later'))).toBe(false);
  });

  it('counts the ticked tasks it hides', () => {
    const week = week_rows('2025-03-10', index.days, timeline.dueByDay, true);
    expect([bodies(week[0].rows), week[0].hidden]).toEqual([['[ ] today task'], 1]);
  });
});

const pin = (id: string, tags: string[], checked?: boolean): Entry =>
  ({ id, tags, task: checked === undefined ? undefined : { checked, offset: 1 } }) as Entry;

describe('pins', () => {
  const pins = [pin('1', ['b', 'stray', 'a']), pin('2', ['c', 'b'], true), pin('note.md', [])];

  it('orders tag tabs by first appearance on the pins, then registry order', () => {
    expect(pin_tabs(pins, ['a', 'b', 'c', 'd'])).toEqual(['b', 'a', 'c', 'd']);
  });

  it('tells hidden completed pins under a filter from no pins at all', () => {
    expect(pin_list(pins, 'c', true)).toMatchObject({ filtered: [], matching: 1 });
    expect(pin_list(pins, 'd', true)).toMatchObject({ filtered: [], matching: 0 });
    expect(pin_list(pins, '', true).visible.map((p) => p.id)).toEqual(['1', 'note.md']);
  });
});
