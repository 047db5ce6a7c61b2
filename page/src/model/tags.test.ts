import { describe, expect, it } from 'vitest';
import { resolve_language } from '../i18n/messages';
import { is_valid_tag, map_tags, new_tags, retag_text, tag_difference, tag_pattern, tags_of, wiki_link_with_tags } from './tags';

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
    ['removes every tag of a run', drop('x #a #a\n#a', 'a'), 'x\n'],
    ['keeps a tab before a removed tag', drop('x\t#a', 'a'), 'x\t'],
    [
      'never touches fences, code spans or wiki links',
      map_tags('#a\n```\n#a\n```\n``#a`` [[N#a]] ![[M #a]] ~~~\n#a', () => 'z'),
      '#z\n```\n#a\n```\n``#a`` [[N#a]] ![[M #a]] ~~~\n#z',
    ],
    ['leaves invalid names alone', map_tags('#2024 #x', () => ''), '#2024'],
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

describe('retag_text', () => {
  it.each([
    ['renames every occurrence', 'buy #shop\n  then #shop', 'shop', 'store', 'buy #store\n  then #store'],
    ['removes the old tag when the new one is carried', 'a #x #y', 'x', 'y', 'a #y'],
    ['removes with an empty new tag', 'a (#x) b', 'x', '', 'a () b'],
    ['adds at the end of the first line', 'first\r\nsecond', '', 'new', 'first #new\r\nsecond'],
    ['adds nothing that is carried', 'a #x', '', 'x', 'a #x'],
    ['adds nothing empty', 'a', '', '', 'a'],
    ['same old and new', 'a #x', 'x', 'x', 'a #x'],
  ])('%s', (_, body, old, next, expected) => {
    expect(retag_text(body, old, next)).toEqual({ ok: true, value: expected });
  });

  it.each([
    ['an invalid new tag', 'a #x', 'x', 'a b', 'Use letters, numbers, underscores, hyphens or slashes in tags.'],
    ['an all-digit new tag', 'a', '', '2024', 'Use letters, numbers, underscores, hyphens or slashes in tags.'],
    ['an old tag the body lost', 'a `#x`', 'x', 'y', 'This tag has changed. Select it again.'],
  ])('refuses %s', (_, body, old, next, error) => {
    resolve_language('en');
    expect(retag_text(body, old, next)).toEqual({ ok: false, error });
  });

  it('wiki_link_with_tags', () => {
    expect(wiki_link_with_tags('Plan', ['a', 'b/c'])).toBe('[[Plan]] #a #b/c');
    expect(wiki_link_with_tags('Plan', [])).toBe('[[Plan]]');
  });
});

describe('tag_pattern', () => {
  it('finds every "#" that may start a tag', () => {
    const text = '#a x#b (#c)\n\u3000#d ]]#e #12 `#f`';
    expect([...text.matchAll(tag_pattern)].map((m) => m[0])).toEqual(['#a', '#c', '#d', '#e', '#12']);
  });
});
