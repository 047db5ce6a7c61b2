import { describe, expect, it } from 'vitest';
import { picker_empty, picker_options, tag_query } from './tag_picker';

const registered = ['project', 'Work', 'work', 'homework', 'work-log', 'pro', 'idea'];

describe('picker_options', () => {
  it.each([
    ['empty query lists every tag not on the entry, in registry order', '', ['idea'], ['project', 'Work', 'work', 'homework', 'work-log', 'pro']],
    ['exact case first, then other case, then prefixes, then the rest', 'work', [], ['work', 'Work', 'work-log', 'homework']],
    ['a leading "#" and blanks are ignored', '  #Work ', [], ['Work', 'work', 'work-log', 'homework']],
    ['prefixes keep registry order', 'pro', [], ['pro', 'project']],
    ['tags on the entry are left out', 'work', ['work', 'homework'], ['Work', 'work-log']],
  ])('%s', (_, query, carried, expected) => {
    expect(picker_options(registered, carried, query).matches).toEqual(expected);
  });

  it.each([
    ['a new valid name', 'plan', 'plan'],
    ['a new name after "#"', '#計畫', '計畫'],
    ['a registered name', 'work', ''],
    ['a name on the entry', 'draft', ''],
    ['a name with a space', 'two words', ''],
    ['digits only', '2024', ''],
    ['nothing typed', '', ''],
    ['a registered name in another case is still new', 'WORK', 'WORK'],
  ])('create option for %s', (_, query, expected) => {
    expect(picker_options(registered, ['draft'], query).create).toBe(expected);
  });

  it('says why nothing is offered', () => {
    expect(picker_empty('  ')).toBe('empty');
    expect(picker_empty('#work')).toBe('exists');
    expect(picker_empty('a b')).toBe('invalid');
    expect(picker_empty('123')).toBe('invalid');
    expect(tag_query('##x')).toBe('#x');
  });
});
