import { describe, expect, it } from 'vitest';
import {
  add_valid_tags,
  clean_tag_colors,
  tag_class_name,
  tag_color_rules,
  tag_palette,
  ungrouped_tags,
} from './tag_settings';

describe('tag registry', () => {
  it('add_valid_tags appends valid new names in order, and answers the same list when none is new', () => {
    const list = ['a'];
    expect(add_valid_tags(list, ['b', '2024', 'a b', 'a', 'c', 'b'])).toEqual(['a', 'b', 'c']);
    expect(add_valid_tags(list, ['a', '123', ''])).toBe(list);
    expect(list).toEqual(['a']);
  });

  it('ungrouped_tags keeps registry order', () => {
    expect(ungrouped_tags(['c', 'a', 'b'], [{ name: 'W', tags: ['a'] }])).toEqual(['c', 'b']);
  });
});

describe('tag colours', () => {
  it.each<[string, unknown, Record<string, string>]>([
    ['keeps valid tags with six-digit colours, lower case', { a: '#ABCDEF', b: '#123456' }, { a: '#abcdef', b: '#123456' }],
    ['drops three digits, missing "#", non-strings and invalid tags', { a: '#abc', b: 'abcdef', c: 1, '12': '#ffffff', 'a b': '#ffffff' }, {}],
    ['drops CSS text in a colour', { a: '#ffffff}body{x:y' }, {}],
    ['keys by the NFC form', { 'cafe\u0301': '#000000' }, { 'caf\u00e9': '#000000' }],
    ['is empty for a list', ['#ffffff'], {}],
    ['is empty for null', null, {}],
  ])('%s', (_, value, expected) => {
    expect(clean_tag_colors(value)).toEqual(expected);
  });

  it.each([
    ['ab', 'tm-tag-2p-2q'],
    ['工作', 'tm-tag-ijp-foc'],
    ['cafe\u0301', tag_class_name('caf\u00e9')],
    ['a/b-c_d', 'tm-tag-2p-1b-2q-19-2r-2n-2s'],
    ['😀', 'tm-tag-2r5s'],
  ])('tag_class_name(%s)', (tag, name) => {
    expect(tag_class_name(tag)).toBe(name);
    expect(name).toMatch(/^tm-tag-[0-9a-z-]+$/);
  });

  it('tag_color_rules builds one rule per clean colour', () => {
    expect(tag_color_rules({ ab: '#F49991', 'x}{': '#000000', c: 'red' })).toBe('.tm-tag-2p-2q{--tag-ink:#f49991}');
    expect(tag_color_rules({ a: '#000000', b: '#111111' }).split('\n')).toHaveLength(2);
  });

  it('the palette has nine colours, the default gray first', () => {
    expect(tag_palette).toHaveLength(9);
    expect(tag_palette[0]).toEqual({ name: '預設灰', color: '#acadb5' });
    for (const { color } of tag_palette) expect(clean_tag_colors({ a: color })).toEqual({ a: color });
  });
});
