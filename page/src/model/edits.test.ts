import { afterEach, describe, expect, it } from 'vitest';
import { resolve_language } from '../i18n/messages';
import { add_block_ref, new_daily_tags, replace_entry_text } from './edits';
import { parse_daily_entries } from './entries';
import { parse_task_box, toggle_task_text } from './tasks';
import { daily, note } from './test_docs';
import type { Entry } from './types';

const PATH = 'Daily/2024-05-01.md';
// The entry whose body starts with `start` (entries of a test text differ at the start).
function entry(text: string, start: string): Entry {
  const found = parse_daily_entries(daily(PATH, text)).find((e) => e.body.startsWith(start));
  if (!found) throw new Error(`no entry ${start}`);
  return found;
}

afterEach(() => {
  resolve_language('zh-Hant');
});

describe('parse_task_box', () => {
  it.each([
    ['[ ] a', { checked: false, offset: 1 }],
    ['[x] a', { checked: true, offset: 1 }],
    ['[X]', { checked: true, offset: 1 }],
    ['[ ]\tb', { checked: false, offset: 1 }],
    ['[ ]\nmore', { checked: false, offset: 1 }],
    ['   - [ ] a', { checked: false, offset: 6 }],
    ['+\t[x] a', { checked: true, offset: 3 }],
    ['123456789. [ ] a', { checked: false, offset: 12 }],
    ['1) [ ] a', { checked: false, offset: 4 }],
    ['    [ ] a', undefined],
    ['1234567890. [ ] a', undefined],
    ['-[ ] a', undefined],
    ['[ ]a', undefined],
    ['[y] a', undefined],
    ['a [ ] b', undefined],
  ])('%j', (body, expected) => {
    expect(parse_task_box(body)).toEqual(expected);
  });
});

describe('toggle_task_text', () => {
  const text = '# day\n- 09:30 [ ] buy\n- 10:00 - [X] done\n- 11:00 plain\n';

  it.each([
    ['[ ] buy', 'x', '- 09:30 [ ] buy', '- 09:30 [x] buy'],
    ['- [X] done', ' ', '- 10:00 - [X] done', '- 10:00 - [ ] done'],
  ])('ticks %j', (start, insert, line, ticked) => {
    const result = toggle_task_text(text, entry(text, start));
    if (!result.ok) throw new Error(result.error);
    expect(result.value).toEqual({
      at: text.indexOf(line) + ticked.indexOf(']') - 1,
      insert,
      body: text.replace(line, ticked),
    });
  });

  it.each([
    ['the text moved', (t: string) => `x${t}`],
    ['the box was ticked elsewhere', (t: string) => t.replace('[ ] buy', '[x] buy')],
    ['the time changed', (t: string) => t.replace('09:30', '09:31')],
    ['the entry is gone', () => ''],
  ])('fails when %s', (_, change) => {
    expect(toggle_task_text(change(text), entry(text, '[ ] buy'))).toEqual({
      ok: false,
      error: '便條已變更，請重新載入或另存',
    });
  });

  it('fails for an entry without a box, and speaks English in English', () => {
    resolve_language('en');
    expect(toggle_task_text(text, entry(text, 'plain'))).toEqual({
      ok: false,
      error: 'The note changed. Reload or save a copy.',
    });
  });
});

describe('replace_entry_text', () => {
  it.each([
    ['keeps time and block id, indents new lines', '- 09:00 a\n- 09:30 old\n  more ^tm-4\n- 10:00 c\n', 'new\nline', '- 09:00 a\n- 09:30 new\n  line ^tm-4\n- 10:00 c\n'],
    ['uses CRLF when the file does', '- 09:30 old\r\n- 10:00 c', 'x\ny\r\nz', '- 09:30 x\r\n  y\r\n  z\r\n- 10:00 c'],
    ['removes the entry and up to two line breaks', '- 09:00 a\n- 09:30 old\n\n\n- 10:00 c', null, '- 09:00 a\n\n- 10:00 c'],
    ['removes a CRLF entry', '- 09:30 old\r\n\r\n- 10:00 c', null, '- 10:00 c'],
    ['removes the last entry', '- 09:00 a\n- 09:30 old', null, '- 09:00 a\n'],
  ])('%s', (_, text, next, expected) => {
    expect(replace_entry_text(text, entry(text, 'old'), next)).toBe(expected);
  });
});

describe('add_block_ref', () => {
  it('adds " ^tm-ref-" and 16 random hex digits after the last line, keeping the id', () => {
    const text = '- 09:30 a\n  b\n- 10:00 c\n';
    const before = entry(text, 'a');
    const once = add_block_ref(text, before);
    const again = add_block_ref(text, before);
    expect(once).toMatch(/^- 09:30 a\n {2}b \^tm-ref-[0-9a-f]{16}\n- 10:00 c\n$/);
    expect(once).not.toBe(again);
    const after = entry(once, 'a');
    expect([after.id, after.body]).toEqual([before.id, before.body]);
  });

  it('leaves an entry with a block id alone', () => {
    const text = '- 09:30 a ^tm-1\n';
    expect(add_block_ref(text, entry(text, 'a'))).toBe(text);
  });
});

describe('new_daily_tags', () => {
  it('finds tags new to the entries, not to the whole text', () => {
    const doc = daily(PATH, '');
    const old = '- 09:00 #a\n#b outside\n';
    const text = '- 09:00 #a #b\n- 09:10 #c #aabbcc\n#d outside\n';
    expect(new_daily_tags(doc, text, old)).toEqual(['b', 'c']);
    expect(new_daily_tags(note('Notes/x.md'), text, old)).toEqual([]);
  });
});
