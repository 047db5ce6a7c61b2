import { describe, expect, it } from 'vitest';
import { find_doc_by_link, link_name_for, link_pieces, resolve_link_entry } from './links';
import { plain_line, shown_links } from './text';
import { build_note_index } from './note_index';
import { daily, note } from './test_docs';
import { use_time_zone } from './test_zone';

use_time_zone('Asia/Taipei');

describe('build_note_index', () => {
  const docs = [
    note('Projects/Plan.md', { modified: 30, tags: ['p'] }),
    daily('Daily/2024-05-02.md', '- 08:00 late #x\n- 07:00 early ^tm-1\n', { modified: 20 }),
    daily('Journal/2024-05-02.md', '- 09:00 other #x\n', { modified: 15 }),
    daily('Daily/2024-05-01.md', '- 09:00 one ^tm-9\n- 10:00 two ^tm-9\n- 11:00 three ^tm-ref-00112233445566ff\n'),
    note('Archive/Plan.md', { modified: 5 }),
    note('Caf\u00e9.md'),
  ];
  const index = build_note_index(docs);
  const id = (link: string) => index.resolve(link)?.id;

  it('files entries by day, daily notes by day and entries by tag, newest first', () => {
    expect(index.days.get('2024-05-02')!.map((e) => e.title)).toEqual(['other', 'late', 'early']);
    expect(index.dayFiles.get('2024-05-02')!.map((e) => e.id)).toEqual(['Daily/2024-05-02.md', 'Journal/2024-05-02.md']);
    expect(index.tagged.get('x')!.map((e) => e.title)).toEqual(['other', 'late']);
    // Whole notes are not filed under their tags.
    expect(index.tagged.has('p')).toBe(false);
    expect(index.all.get('Daily/2024-05-02.md:: ^tm-1')!.body).toBe('early');
    expect(index.byPath.get('Archive/Plan.md')).toBe(docs[4]);
    expect(index.all.size).toBe(6 + 6 - 1); // the two " ^tm-9" entries share one id
  });

  it.each([
    ['path in any case, alias and blanks ignored', ' projects/PLAN.md | see ', 'Projects/Plan.md'],
    ['file name: the most recent doc wins', 'Plan', 'Projects/Plan.md'],
    ['a full path of the older one', 'Archive/Plan', 'Archive/Plan.md'],
    ['heading fragment gives the note', 'Plan#Goals', 'Projects/Plan.md'],
    ['composed and decomposed forms are one', 'Cafe\u0301', 'Caf\u00e9.md'],
    ['block id in a daily note', 'Daily/2024-05-02#^tm-1|x', 'Daily/2024-05-02.md:: ^tm-1'],
    ['block reference', 'Daily/2024-05-01#^tm-ref-00112233445566ff', 'Daily/2024-05-01.md::11:00'],
    ['a block id written twice resolves to nothing', 'Daily/2024-05-01#^tm-9', undefined],
    ['a missing block id', 'Daily/2024-05-01#^tm-404', undefined],
    ['a second "#" ends the fragment', 'Daily/2024-05-02#^tm-1#x', 'Daily/2024-05-02.md:: ^tm-1'],
    ['a non-block fragment of a daily note gives the note', '2024-05-02#top', 'Daily/2024-05-02.md'],
    ['no such note', 'Nothing', undefined],
    ['empty link', '', undefined],
  ])('resolve: %s', (_, link, expected) => {
    expect(id(link)).toBe(expected);
  });
});

describe('find_doc_by_link and link_name_for', () => {
  const docs = [note('A/Plan.md'), note('B/plan.md'), note('C/Solo.md'), note('Solo.md')];

  it.each([
    ['b/PLAN|alias', 'B/plan.md'],
    ['Plan#heading', 'A/Plan.md'],
    [' Solo.md ', 'Solo.md'],
    ['Nope', undefined],
  ])('find_doc_by_link(%j)', (link, path) => {
    expect(find_doc_by_link(docs, link)?.path).toBe(path);
  });

  it('uses the whole path only when another note shares the file name', () => {
    expect(link_name_for(docs, 'A/Plan.md')).toBe('A/Plan');
    expect(link_name_for(docs, 'C/Solo.md')).toBe('C/Solo');
    expect(link_name_for([note('C/Solo.md'), note('D/Other.md')], 'C/Solo.md')).toBe('Solo');
  });
});

describe('resolve_link_entry', () => {
  const index = build_note_index([
    daily(
      'Daily/2024-05-01.md',
      [
        '- 09:00 [[Daily/2024-05-01#^tm-b]] ^tm-a',
        '- 09:01 ![[Daily/2024-05-01#^tm-c|alias]] ^tm-b',
        '- 09:02 [[Target]] ^tm-c',
        '- 09:10 [[Daily/2024-05-01#^tm-y]] ^tm-x',
        '- 09:11 [[Daily/2024-05-01#^tm-x]] ^tm-y',
        '- 09:20 [[Target]] and more ^tm-m',
        '- 09:30 [[Missing]] ^tm-n',
        '- 09:40 [[Daily/2024-05-01#^tm-s]] ^tm-s',
      ].join('\n'),
    ),
    note('Target.md'),
  ]);
  const from = (key: string) => resolve_link_entry(index, index.all.get(`Daily/2024-05-01.md:: ^tm-${key}`)!).id;

  it.each([
    ['follows a chain to the note', 'a', 'Target.md'],
    ['a cycle answers the start', 'x', 'Daily/2024-05-01.md:: ^tm-x'],
    ['a self link answers itself', 's', 'Daily/2024-05-01.md:: ^tm-s'],
    ['a link with more text is its own item', 'm', 'Daily/2024-05-01.md:: ^tm-m'],
    ['a link to nothing stays', 'n', 'Daily/2024-05-01.md:: ^tm-n'],
  ])('%s', (_, key, expected) => {
    expect(from(key)).toBe(expected);
  });
});

describe('link_pieces', () => {
  it.each([
    ['no link', 'lunch with Ana', [{ text: 'lunch with Ana' }]],
    ['a link inside the text', 'Plan [[Projects/Garden]] today #work', [{ text: 'Plan ' }, { text: 'Garden', link: 'Projects/Garden' }, { text: ' today' }]],
    ['an alias, then a link at the end', 'see [[Ideas|the list]] and [[Garden]]', [{ text: 'see ' }, { text: 'the list', link: 'Ideas' }, { text: ' and ' }, { text: 'Garden', link: 'Garden' }]],
    ['the same name twice', '[[Garden]] or [[Garden]]', [{ text: 'Garden', link: 'Garden' }, { text: ' or ' }, { text: 'Garden', link: 'Garden' }]],
  ])('%s', (_, line, expected) => {
    expect(link_pieces(plain_line(line), shown_links(line))).toEqual(expected);
  });

  it('passes over a name the shown text does not hold', () => {
    expect(link_pieces('Plan today', [{ name: 'Garden', target: 'Garden' }])).toEqual([{ text: 'Plan today' }]);
  });
});
