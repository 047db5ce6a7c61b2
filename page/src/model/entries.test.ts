import { describe, expect, it } from 'vitest';
import { entry_from_doc, parse_daily_entries, plain_entry } from './entries';
import { daily, note } from './test_docs';
import { use_time_zone } from './test_zone';

use_time_zone('Asia/Taipei');

const PATH = 'Daily/2024-05-01.md';
const parse = (text: string) => parse_daily_entries(daily(PATH, text));
// File order is easier to read in the tables.
const keys = (text: string) => parse(text).reverse().map((e) => e.id.slice(PATH.length + 2));
const bodies = (text: string) => parse(text).reverse().map((e) => e.body);

describe('parse_daily_entries', () => {
  it('lists the last entry first, keys same times by count, and keeps the time as written', () => {
    const entries = parse('- 09:30 a\n- 09:30 b\n- 09:30:00 c\n');
    expect(entries.map((e) => [e.id, e.body, e.time])).toEqual([
      [`${PATH}::09:30:00`, 'c', '09:30:00'],
      [`${PATH}::09:30@1`, 'b', '09:30'],
      [`${PATH}::09:30`, 'a', '09:30'],
    ]);
    expect(entries[0].date).toBe('2024-05-01');
    expect(entries[0].timestamp).toBe(new Date(2024, 4, 1, 9, 30, 0).getTime());
  });

  it.each([
    ['no space after the time', '- 09:30\n', []],
    ['space and nothing after it', '- 09:30 \n', ['']],
    ['one-digit hour', '- 9:30 a\n', []],
    ['seconds of one digit', '- 09:30:1 a\n', []],
    ['no list marker', '09:30 a\n', []],
    ['indented entry', ' - 09:30 a\n', []],
    ['star marker', '* 09:30 a\n', []],
    ['CRLF and lone CR line ends', '- 09:30 a\r\n- 09:31 b\r- 09:32 c', ['a', 'b', 'c']],
    ['empty text', '', []],
  ])('entry lines: %s', (_, text, expected) => {
    expect(bodies(text)).toEqual(expected);
  });

  it('takes two-space lines into the entry and stops at the first other line', () => {
    const text = '- 09:30 first\n  second **b**\n   third\n\n  orphan\n- 10:00 next\n';
    const [next, first] = parse(text);
    expect(first.body).toBe('first\nsecond **b**\n third');
    expect(first.continuation).toBe('second b\nthird');
    expect(text.slice(first.start, first.end)).toBe('- 09:30 first\n  second **b**\n   third');
    expect(next.body).toBe('next');
    expect(next.continuation).toBe('');
  });

  it('positions count CRLF line ends and end before the line break', () => {
    const text = 'intro\r\n- 09:30 a\r\n  b\r\n- 09:31 c';
    const [c, a] = parse(text);
    expect(text.slice(a.start, a.end)).toBe('- 09:30 a\r\n  b');
    expect(a.body).toBe('a\nb');
    expect(text.slice(c.start, c.end)).toBe('- 09:31 c');
  });

  it.each([
    ['front matter', '---\n- 09:00 fm\n---\n- 09:30 a\n', ['a']],
    ['front matter after a BOM, closed by "..."', '\uFEFF--- \n- 09:00 fm\n...\t\n- 09:30 a\n', ['a']],
    ['unclosed front matter is scanned from the top', '---\n- 09:00 fm\n- 09:30 a\n', ['fm', 'a']],
    ['"---" later is no front matter', '- 09:00 x\n---\n- 09:30 a\n---\n', ['x', 'a']],
    ['backtick fence', '```\n- 09:00 in\n```\n- 09:30 a\n', ['a']],
    ['tilde fence indented by three', '   ~~~md\n- 09:00 in\n   ~~~\n- 09:30 a\n', ['a']],
    ['other marker does not close', '```\n- 09:00 in\n~~~\n- 09:10 in\n```\n- 09:30 a\n', ['a']],
    ['four spaces is no fence', '    ```\n- 09:30 a\n', ['a']],
    ['unclosed fence hides the rest', '- 09:00 x\n```\n- 09:30 a\n', ['x']],
    ['a fence inside an entry belongs to it', '- 09:00 x\n  ```\n  - 09:10 y\n  ```\n- 09:30 a\n', ['x\n```\n- 09:10 y\n```', 'a']],
  ])('%s', (_, text, expected) => {
    expect(bodies(text)).toEqual(expected);
  });

  it.each([
    // [entry line, body, suffix, key]
    ['- 09:30 a ^tm-7', 'a', ' ^tm-7', ' ^tm-7'],
    ['- 09:30 a ^tm-x_y-2  ', 'a', ' ^tm-x_y-2  ', '09:30'],
    ['- 09:30 a ^tm-ref-0123456789abcdef', 'a', ' ^tm-ref-0123456789abcdef', '09:30'],
    ['- 09:30 a ^tm-ref-0123456789abcde', 'a', ' ^tm-ref-0123456789abcde', ' ^tm-ref-0123456789abcde'],
    ['- 09:30 a ^block-1', 'a', ' ^block-1', '09:30'],
    ['- 09:30 a ^bad_id', 'a ^bad_id', '', '09:30'],
    ['- 09:30 a^tm-7', 'a^tm-7', '', '09:30'],
    ['- 09:30 a ^tm-7 b', 'a ^tm-7 b', '', '09:30'],
  ])('block id of %j', (line, body, suffix, key) => {
    const [entry] = parse(line);
    expect([entry.body, entry.suffix, entry.id]).toEqual([body, suffix, `${PATH}::${key}`]);
  });

  it('block ids keep ids stable among entries of one second', () => {
    // append gives later entries of the same second a " ^tm-" id.
    expect(keys('- 09:30:15 a\n- 09:30:15 b ^tm-2\n- 09:30:15 c\n- 09:30:15 d ^tm-ref-00000000000000ff\n')).toEqual([
      '09:30:15',
      ' ^tm-2',
      '09:30:15@2',
      '09:30:15@3',
    ]);
  });

  it('counts earlier entries of the same time when the times go back', () => {
    expect(keys('- 10:00 a\n- 09:30 b\n- 10:00 c\n- 09:30 d\n- 09:30 e\n')).toEqual([
      '10:00',
      '09:30',
      '10:00@1',
      '09:30@1',
      '09:30@2',
    ]);
  });

  it('finds the block id at the end of a multi-line entry only', () => {
    const [entry] = parse('- 09:30 a ^tm-1\n  b ^tm-2');
    expect(entry.body).toBe('a ^tm-1\nb');
    expect(entry.suffix).toBe(' ^tm-2');
  });

  it.each([
    ['[[Plan]]', 'Plan'],
    ['  ![[Plan|alias]] #tag', 'Plan'],
    ['[[Projects/Plan#Goals]]', 'Projects/Plan#Goals'],
    ['[[a]b]]', 'a]b'],
    ['see [[Plan]]', undefined],
    ['[[Plan]]\n  more', undefined],
    ['[[]]', undefined],
    ['[[open', undefined],
  ])('link of %j', (body, link) => {
    const [line, ...rest] = body.split('\n');
    const [entry] = parse([`- 09:30 ${line}`, ...rest].join('\n'));
    expect(entry.link).toBe(link);
  });

  it('gives titles, tags and task boxes of the body', () => {
    const [entry] = parse('- 09:30 [x] buy **milk** #shop\n  at #store ^tm-3');
    expect(entry.title).toBe('buy milk');
    expect(entry.tags).toEqual(['shop', 'store']);
    expect(entry.task).toEqual({ checked: true, offset: 1 });
    expect(parse('- 09:30 buy')[0].task).toBeUndefined();
  });

  it('gives nothing for a note that is not a daily note', () => {
    expect(parse_daily_entries(note('Notes/a.md', { excerpt: '- 09:30 a' }))).toEqual([]);
  });

  it('has no timestamp for a day or time the calendar does not have', () => {
    const entries = parse_daily_entries(daily('Daily/2024-13-45.md', '- 09:30 a\n'));
    expect(entries[0].timestamp).toBeNaN();
    expect(parse('- 25:00 a')[0].timestamp).toBeNaN();
  });
});

describe('fields made on first read', () => {
  it('read, assign, copy and serialise like plain fields', () => {
    const [entry] = parse('- 09:30 [ ] **Plan**\n  more');
    const expected = { title: 'Plan', continuation: 'more', task: { checked: false, offset: 1 } };
    expect(plain_entry(entry)).toMatchObject(expected);
    expect(JSON.parse(JSON.stringify(entry))).toMatchObject(expected);
    entry.title = 'Renamed';
    entry.task = undefined;
    expect([entry.title, entry.task, plain_entry(entry).title]).toEqual(['Renamed', undefined, 'Renamed']);
  });

  it('keep the values they were read with when the fields they are made from are assigned', () => {
    const [entry] = parse('- 09:30 a #x ^tm-1');
    entry.time = '10:00';
    entry.suffix = '';
    entry.body = 'b #y';
    entry.start = 5;
    expect([entry.id, entry.tags, entry.time, entry.suffix, entry.body, entry.start, entry.end]).toEqual([
      `${PATH}:: ^tm-1`,
      ['x'],
      '10:00',
      '',
      'b #y',
      5,
      18,
    ]);
  });
});

describe('titles and links read without the body', () => {
  const texts = [
    '- 09:30 [[Plan]]\n- 09:31 see [[Plan|p]] later\n- 09:32 plain\n- 09:33 [x\n  [y\n- 09:34   \n  [[Next]] ^tm-a\n',
    '- 09:30 **[[Bold]]** #t\r\n- 09:31 \t[[Tab]]\r\n  more\r\n- 09:32 [[A]] ^tm-1\r\n- 09:33 \r\n- 09:34 ]][[\r\n',
    '- 09:30:15 # Heading [[x]]\n- 09:31 `code` [ ] box\n- 09:32 \u00a0lead [[Z\n  ]]\n- 09:33 a ^tm-b [[c]]\n',
    '- 09:30 ![[Embed]]\n- 09:31 \u3000[[Wide]]\n- 09:32 x\n  [[Later]]\n- 09:33 [[Two]]\n  lines\n',
  ];
  it.each(texts)('are those of the body: %j', (text) => {
    const first = parse_daily_entries(daily(PATH, text)).map((e) => [e.title, e.link]);
    const afterBody = parse_daily_entries(daily(PATH, text)).map((e) => {
      void e.body;
      return [e.title, e.link];
    });
    expect(first).toEqual(afterBody);
  });

  it('follow a body assigned before they are read, not after', () => {
    const [early, late] = [parse('- 09:30 plain'), parse('- 09:30 plain')].map(([e]) => e);
    void [late.title, late.link];
    for (const entry of [early, late]) entry.body = '[[Other]]';
    expect([early.title, early.link, late.title, late.link]).toEqual(['Other', 'Other', 'plain', undefined]);
  });
});

describe('entry_from_doc', () => {
  it('makes a note entry from a note and a daily note', () => {
    const plain = entry_from_doc(note('Notes/Sub/Plan.MD', { modified: 42, tags: ['a'], excerpt: 'x' }));
    expect(plain).toEqual({
      id: 'Notes/Sub/Plan.MD', path: 'Notes/Sub/Plan.MD', title: 'Plan', tags: ['a'], time: '', date: '',
      timestamp: 42, body: 'x', start: -1, end: -1, suffix: '',
    });
    const day = entry_from_doc(daily(PATH, '', { modified: 42 }));
    expect(day.timestamp).toBe(new Date(2024, 4, 1).getTime());
    expect(day.date).toBe('');
  });
});
