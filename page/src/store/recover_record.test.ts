import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { recover_record_json } from './recover_record';

const record = (id: string, text: string, base: string) => JSON.stringify({ id, text, base });
const doc = (text: string) => Text.of(text.split('\n'));
// Enough lines for the text to be a tree of several blocks.
const long = Array.from({ length: 3000 }, (_, n) => `- item ${n} "quoted" \\ back\ttab \u0001 😀 中文`).join('\n');

describe('recover_record_json', () => {
  it.each([
    ['plain', 'a note', 'a no'],
    ['quotes, backslashes, control characters and lone surrogates', 'say "hi" \\ \u0000\u001f \ud800 \u2028', ''],
    ['empty lines and an empty text', '\n\nend\n', '\n'],
    ['many blocks of lines', long, long.slice(0, 5000)],
  ])('is the JSON text of the record: %s', (_, text, base) => {
    expect(recover_record_json('Notes/"a".md', doc(text), base)).toBe(record('Notes/"a".md', text, base));
    expect(recover_record_json('Notes/a.md', text, base)).toBe(record('Notes/a.md', text, base));
  });

  it('follows edits of a text whose blocks it has made before', () => {
    let text = doc(long);
    recover_record_json('a', text, '');
    for (const [from, to, insert] of [[10, 10, 'z'], [60000, 60100, '\n"x"\n'], [0, 500, ''], [text.length - 800, text.length - 790, '\\']] as const) {
      text = text.replace(Math.min(from, text.length), Math.min(to, text.length), Text.of(insert.split('\n')));
      expect(recover_record_json('a', text, long)).toBe(record('a', text.toString(), long));
    }
  });
});
