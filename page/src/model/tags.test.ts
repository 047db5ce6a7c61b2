import { describe, expect, it } from 'vitest';
import { is_valid_tag, map_tags, new_tags, tag_difference, tags_of } from './tags';

describe('tags_of', () => {
  it.each([
    ['start, blank, brackets, commas', '#a b #c (#d) （#e ，#f ,#g', ['a', 'c', 'd', 'e', 'f', 'g']],
    ['after a closing wiki link', '[[Note]]#h', ['h']],
    ['not after a letter, "#" or "/"', 'a#b ##c x/#d', []],
    ['names of many scripts with "/" and "-"', '#工作/會議 #año-2024 #x_1', ['工作/會議', 'año-2024', 'x_1']],
    ['ASCII digits are no tag, other numbers are', '#2024 #٣ #2024-05', ['٣', '2024-05']],
    ['each once, case counts', '#Work #work #Work', ['Work', 'work']],
    ['inline code and wiki links are skipped', '`#a` ``x #b`` [[Note #c]] ![[N#d]] #e', ['e']],
    ['an unclosed code span or link is text', '`x #a [[y #b', ['a', 'b']],
    ['fences of the same marker', '#a\n```\n#b\n~~~\n#c\n```\n#d', ['a', 'd']],
  ])('%s', (_, text, expected) => {
    expect(tags_of(text)).toEqual(expected);
  });
});

describe('map_tags', () => {
  const drop = (text: string, tag: string) => map_tags(text, (name) => (name === tag ? '' : name));
  it.each([
    ['removes one space before the tag', drop('buy #shop now', 'shop'), 'buy now'],
    ['keeps a parenthesis', drop('buy (#shop)', 'shop'), 'buy ()'],
    ['at the start of a line', drop('#shop\r\n#shop x', 'shop'), '\r\n x'],
    ['renames outside code only', map_tags('#a `#a` [[x#a]]', (n) => (n === 'a' ? 'b' : n)), '#b `#a` [[x#a]]'],
  ])('%s', (_, got, expected) => {
    expect(got).toBe(expected);
  });
});

describe('tag sets', () => {
  it('is_valid_tag', () => {
    expect([is_valid_tag('a/b-c_d'), is_valid_tag('123'), is_valid_tag('a b'), is_valid_tag('')]).toEqual([
      true,
      false,
      false,
      false,
    ]);
  });

  it('tag_difference leaves out colour codes and repeats', () => {
    expect(tag_difference(['x', 'ffcc00', 'FFCC00AA', 'abc', 'x', 'y'], ['y'])).toEqual(['x', 'abc']);
    expect(new_tags('#a #b #c0ffee', '#a')).toEqual(['b']);
  });
});
