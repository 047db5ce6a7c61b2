import { afterEach, describe, expect, it } from 'vitest';
import { resolve_language } from '../i18n/messages';
import { note_name_from_text, plain_line, title_of } from './text';

afterEach(() => {
  resolve_language('zh-Hant');
});

describe('plain_line', () => {
  it.each([
    ['tags go, the character before stays', 'buy milk #shop (#x) now', 'buy milk  () now'],
    ['an all-digit name is no tag', 'issue #42 and a#b', 'issue #42 and a#b'],
    ['task box with its list marker', '- [ ] call mom', 'call mom'],
    ['numbered task box', '12) [X] done', 'done'],
    ['entry body task box', '[x] done', 'done'],
    ['a plain list marker stays', '- item', '- item'],
    ['heading marks', '### Title', 'Title'],
    ['wiki links by alias or note name', '[[Projects/Plan.md]] and ![[Plan|the plan]]', 'Plan and the plan'],
    ['Markdown links by their text', 'see [docs](https://x.y/a) now', 'see docs now'],
    ['emphasis and code marks', '**bold** __u__ ~~s~~ `code`', 'bold u s code'],
    ['heading made of a tag only', '# #tag', ''],
  ])('%s', (_, line, expected) => {
    expect(plain_line(line)).toBe(expected);
  });
});

describe('title_of', () => {
  it.each([
    ['first non-blank line', '\n  \n## Plan **Q3**\nmore', 'Plan Q3'],
    ['line trimmed when the plain text is empty', '  #tag  \nnext', '#tag'],
    ['CR line ends', '\r\rfirst\rsecond', 'first'],
  ])('%s', (_, text, expected) => {
    expect(title_of(text)).toBe(expected);
  });

  it('is "未命名" for a blank text, "Untitled" in English', () => {
    expect(title_of(' \n\t')).toBe('未命名');
    resolve_language('en');
    expect(title_of('')).toBe('Untitled');
  });
});

describe('note_name_from_text', () => {
  it.each([
    ['heading with unsafe characters and a tag', '# Plan: Q3/Q4 #work', 'Plan  Q3 Q4'],
    ['leading dots and blanks', '...hidden "name"', 'hidden  name'],
    ['cut to 60 characters, never inside a surrogate pair', `${'😀'.repeat(59)}ab c`, `${'😀'.repeat(59)}a`],
    ['trimmed again after the cut', `${'a'.repeat(59)} b`, 'a'.repeat(59)],
    ['nothing left', '[[|]]', '未命名'],
  ])('%s', (_, text, expected) => {
    expect(note_name_from_text(text)).toBe(expected);
  });
});
