// One line of Markdown as plain text, and the titles and file names made from it.
import { translate } from '../i18n/messages';
import { note_name } from './names';
import { is_white_space, scan_line_tags } from './tags';

const TASK_AT_START = /^ {0,3}(?:(?:[-+*]|\d{1,9}[.)])[ \t]+)?\[[ xX]\](?:[ \t]+|$)/;
const HEADING_MARKS = /^\s*#+\s*/;
const WIKI_LINK = /!?\[\[([^\]|\n]+)(?:\|([^\]\n]*))?\]\]/g;
const MARKDOWN_LINK = /\[([^\]\n]*)\]\([^)\n]*\)/g;
const EMPHASIS = /\*\*|__|~~|`/g;
// Every step below needs one of these characters; lines without them are only trimmed.
const MARKUP = /[#[*_~`]/;
const UNSAFE_IN_NAME = /[\\/:*?"<>|#[\]]/g;

function without_tags(line: string): string {
  let out = '';
  let copied = 0;
  scan_line_tags(line, (at, name) => {
    out += line.slice(copied, at);
    copied = at + 1 + name.length;
  });
  return copied === 0 ? line : out + line.slice(copied);
}

const LIST_OR_BOX = /^ {0,3}[-+*0-9[]/;

// Each step runs only when the line holds the character it looks for.
export function plain_line(line: string): string {
  if (!MARKUP.test(line)) return line.trim();
  let out = line.includes('#') ? without_tags(line) : line;
  if (out.includes('[') && LIST_OR_BOX.test(out)) out = out.replace(TASK_AT_START, '');
  if (out.includes('#')) out = out.replace(HEADING_MARKS, '');
  if (out.includes('[[')) {
    out = out.replace(WIKI_LINK, (_, target: string, alias?: string) =>
      alias !== undefined && alias !== '' ? alias : note_name(target),
    );
  }
  if (out.includes('](')) out = out.replace(MARKDOWN_LINK, '$1');
  return out.replace(EMPHASIS, '').trim();
}

// The names that the wiki links of a Markdown line show, in order, with their targets.
export function shown_links(line: string): Array<{ name: string; target: string }> {
  if (!line.includes('[[')) return [];
  return [...line.matchAll(WIKI_LINK)].map(([, target, alias]) => ({
    name: alias !== undefined && alias !== '' ? alias : note_name(target),
    target,
  }));
}

function is_blank(text: string, from: number, to: number): boolean {
  for (let i = from; i < to; i++) if (!is_white_space(text.charCodeAt(i))) return false;
  return true;
}

// The first line that is not blank; lines end at CR LF, CR or LF.
function first_filled_line(text: string): string {
  const first = text.charCodeAt(0);
  if (first > 0x20 && first < 0x85) {
    // A line that starts with a visible character is not blank.
    const end = text.search(/[\r\n]/);
    return end < 0 ? text : text.slice(0, end);
  }
  let start = 0;
  while (start <= text.length) {
    let end = start;
    while (end < text.length && text[end] !== '\n' && text[end] !== '\r') end++;
    if (!is_blank(text, start, end)) return text.slice(start, end);
    if (end < text.length && text[end] === '\r' && text[end + 1] === '\n') end++;
    start = end + 1;
  }
  return '';
}

export function title_of(text: string): string {
  return title_of_line(first_filled_line(text));
}

// The title of a text whose first line that is not blank is `line`.
export function title_of_line(line: string): string {
  return plain_line(line) || line.trim() || translate('未命名');
}

export function note_name_from_text(text: string): string {
  const name = title_of(text)
    .replace(UNSAFE_IN_NAME, ' ')
    .replace(/^[\s.]+/u, '')
    .trim();
  const cut = Array.from(name).slice(0, 60).join('').trim();
  return cut || translate('未命名');
}
