import { describe, expect, it } from 'vitest';
import {
  add_group,
  card_tags,
  check_groups,
  delete_group,
  drop_tag,
  library_tags,
  move_chip,
  open_groups_draft,
  remove_chip,
  rename_group,
  toggle_tag,
  UNGROUPED,
  ungrouped_tags,
  type GroupsDraft,
} from './tag_groups';

const base = 'Untitled group';
// Work holds a, b; Home holds c; d and e are ungrouped.
const start = (): GroupsDraft =>
  open_groups_draft(
    [
      { name: 'Work', tags: ['a', 'b'] },
      { name: 'Home', tags: ['c'] },
    ],
    ['a', 'd', 'b', 'c', 'e'],
    -1,
  );
const view = (d: GroupsDraft) => ({ work: card_tags(d, 0), home: card_tags(d, 1), ungrouped: ungrouped_tags(d), registered: d.registered });

describe('opening', () => {
  it.each([
    [-1, 0],
    [1, 1],
    [2, UNGROUPED],
  ])('group %i selects card %i', (group, selected) => {
    const d = open_groups_draft([{ name: 'Work', tags: ['a'] }, { name: 'Home', tags: [] }], [], group);
    expect(d.selected).toBe(selected);
  });

  it('selects the ungrouped card without groups', () => {
    expect(open_groups_draft([], ['a'], -1).selected).toBe(UNGROUPED);
  });
});

describe('drops', () => {
  it.each([
    ['grouped tag on the ungrouped card leaves its group', { tag: 'a', source: 0, target: UNGROUPED, index: 0, alt: false }, { work: ['b'], ungrouped: ['a', 'd', 'e'] }],
    ['grouped tag on the ungrouped card with Alt changes nothing', { tag: 'a', source: 0, target: UNGROUPED, index: 0, alt: true }, { work: ['a', 'b'], ungrouped: ['d', 'e'] }],
    ['registered tag from the library on the ungrouped card changes nothing', { tag: 'a', source: null, target: UNGROUPED, index: 0, alt: false }, { work: ['a', 'b'], ungrouped: ['d', 'e'] }],
    ['an unregistered tag on the ungrouped card is registered in place', { tag: 'new', source: null, target: UNGROUPED, index: 1, alt: false }, { ungrouped: ['d', 'new', 'e'], registered: ['a', 'd', 'b', 'c', 'new', 'e'] }],
    ['reordering the ungrouped card rewrites its registry slots', { tag: 'e', source: UNGROUPED, target: UNGROUPED, index: 0, alt: false }, { ungrouped: ['e', 'd'], registered: ['a', 'e', 'b', 'c', 'd'] }],
    ['group to group moves', { tag: 'a', source: 0, target: 1, index: 0, alt: false }, { work: ['b'], home: ['a', 'c'] }],
    ['group to group with Alt copies', { tag: 'a', source: 0, target: 1, index: 1, alt: true }, { work: ['a', 'b'], home: ['c', 'a'] }],
    ['ungrouped tag into a group leaves the ungrouped card', { tag: 'd', source: UNGROUPED, target: 0, index: 1, alt: false }, { work: ['a', 'd', 'b'], ungrouped: ['e'] }],
    ['reordering within a group', { tag: 'a', source: 0, target: 0, index: 2, alt: false }, { work: ['b', 'a'] }],
    ['a tag the target already holds from elsewhere changes nothing', { tag: 'a', source: 1, target: 0, index: 0, alt: false }, { work: ['a', 'b'], home: ['c'] }],
    ['text that is no tag is refused', { tag: 'two words', source: null, target: 0, index: 0, alt: false }, { work: ['a', 'b'], registered: ['a', 'd', 'b', 'c', 'e'] }],
  ])('%s', (_, drop, expected) => {
    expect(view(drop_tag(start(), drop, base))).toMatchObject(expected);
  });

  it('selects the card dropped on, and a drop on the new-group button makes a group', () => {
    expect(drop_tag(start(), { tag: 'a', source: 1, target: 0, index: 0, alt: false }, base).selected).toBe(0);
    const made = drop_tag(start(), { tag: 'zz', source: null, target: 'new', index: 0, alt: false }, base);
    expect(made.cards.at(-1)).toEqual({ key: 2, name: base, tags: ['zz'] });
    expect(made.selected).toBe(2);
    expect(made.registered.at(-1)).toBe('zz');
  });
});

describe('editing', () => {
  it('numbers untitled groups with the first free number', () => {
    let d = add_group(start(), base);
    d = add_group(d, base);
    d = add_group(rename_group(d, 2, 'Other'), base);
    expect(d.cards.map((c) => c.name)).toEqual(['Work', 'Home', 'Other', 'Untitled group 2', base]);
  });

  it('forgets a tag clicked off the ungrouped card, removes it from a group otherwise', () => {
    expect(view(remove_chip(start(), UNGROUPED, 'd')).registered).toEqual(['a', 'b', 'c', 'e']);
    expect(view(remove_chip(start(), 0, 'a'))).toMatchObject({ work: ['b'], ungrouped: ['a', 'd', 'e'] });
  });

  it('refuses to toggle a grouped tag onto the ungrouped card', () => {
    const d = { ...start(), selected: UNGROUPED };
    expect(toggle_tag(d, 'a')).toEqual({ draft: d, refused: true });
    expect(view(toggle_tag(d, 'd').draft).registered).toEqual(['a', 'b', 'c', 'e']);
    expect(view(toggle_tag(start(), 'e').draft).work).toEqual(['a', 'b', 'e']);
  });

  it('deleting every group leaves all registered tags ungrouped', () => {
    const d = delete_group(delete_group(start(), 0), 1);
    expect(d.selected).toBe(UNGROUPED);
    expect(ungrouped_tags(d)).toEqual(['a', 'd', 'b', 'c', 'e']);
    expect(delete_group(start(), 0).selected).toBe(1);
  });

  it('swaps chips with their neighbours, without wrapping', () => {
    expect(card_tags(move_chip(start(), 0, 'a', 1), 0)).toEqual(['b', 'a']);
    expect(card_tags(move_chip(start(), 0, 'a', -1), 0)).toEqual(['a', 'b']);
  });
});

describe('check_groups', () => {
  it.each([
    ['an empty name', ['Work', '  '], { ok: false, key: 1, problem: 'empty' }],
    ['a name used by an earlier group', ['Work', ' Work '], { ok: false, key: 1, problem: 'taken' }],
    ['the reserved ungrouped name', ['未分類標籤組', 'x'], { ok: false, key: 0, problem: 'taken' }],
    ['the reserved all-tags name', ['所有標籤', 'x'], { ok: false, key: 0, problem: 'taken' }],
  ])('stops at %s', (_, names, expected) => {
    const d = names.reduce((draft, name, key) => rename_group(draft, key, name), start());
    expect(check_groups(d)).toEqual(expected);
  });

  it('saves trimmed names, "Ungrouped" included, with the selected index', () => {
    const d = rename_group({ ...start(), selected: UNGROUPED }, 1, ' Ungrouped ');
    expect(check_groups(d)).toEqual({
      ok: true,
      groups: [
        { name: 'Work', tags: ['a', 'b'] },
        { name: 'Ungrouped', tags: ['c'] },
      ],
      registered: ['a', 'd', 'b', 'c', 'e'],
      selected: 2,
    });
  });
});

it('library lists registered tags, and once searching the tags used in notes too', () => {
  expect(library_tags(['work', 'home'], ['old', 'work'], '')).toEqual(['work', 'home']);
  expect(library_tags(['work', 'home'], ['old', 'workshop', '123'], 'O')).toEqual(['work', 'home', 'old', 'workshop']);
});
