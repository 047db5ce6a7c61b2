// The ">" reminder date hint: where a date may follow a ">", and inserting one there.
import { closeCompletion } from '@codemirror/autocomplete';
import { syntaxTree } from '@codemirror/language';
import type { EditorState } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { is_calendar_day } from '../model';

const CLOSES_AFTER = new Set(['，', '。', '！', '？', '、', '）', ')']);
const ENDS_BADLY = /[\\>=<-]$|\d\s*$|(?:^|[^\p{L}\p{M}\p{N}])[A-Za-z]\s*$/u;
const OPEN_ADDRESS = /https?:\/\/\S+$|\]\(\S+$/i;
const NOT_HERE = new Set(['CodeBlock', 'FencedCode', 'InlineCode', 'HTMLTag', 'HTMLBlock', 'Link', 'URL', 'Autolink']);

// The text without its complete inline code spans (a run of backticks up to the next run
// of the same length).
function without_code_spans(text: string): string {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const tick = text.indexOf('`', i);
    if (tick < 0) break;
    let run = tick;
    while (text[run] === '`') run++;
    const size = run - tick;
    let close = text.indexOf('`', run);
    while (close >= 0) {
      let end = close;
      while (text[end] === '`') end++;
      if (end - close === size) break;
      close = text.indexOf('`', end);
    }
    if (close < 0) {
      out += text.slice(i, run);
      i = run;
      continue;
    }
    out += text.slice(i, tick);
    i = close + size;
  }
  return out + text.slice(i);
}

function in_unclosed_wiki_link(text: string): boolean {
  return text.lastIndexOf('[[') > text.lastIndexOf(']]');
}

function is_blank(c: string): boolean {
  return /^\s$/u.test(c);
}

export function in_date_hint_position(state: EditorState): boolean {
  const ranges = state.selection.ranges;
  if (ranges.length !== 1 || !ranges[0].empty) return false;
  const pos = ranges[0].head;
  if (pos === 0 || state.doc.sliceString(pos - 1, pos) !== '>') return false;
  const line = state.doc.lineAt(pos);
  if (pos < line.to) {
    const next = state.doc.sliceString(pos, pos + 1);
    if (!is_blank(next) && !CLOSES_AFTER.has(next)) return false;
  }
  const before = state.doc.sliceString(line.from, pos - 1);
  if (ENDS_BADLY.test(before) || OPEN_ADDRESS.test(before) || in_unclosed_wiki_link(before)) return false;
  if (before.includes('`') && without_code_spans(before).includes('`')) return false;
  for (let node: { name: string; parent: unknown } | null = syntaxTree(state).resolveInner(pos - 1, 1); node; ) {
    if (NOT_HERE.has(node.name)) return false;
    node = node.parent as typeof node;
  }
  return true;
}

// Puts the date at the cursor when the cursor is still right after the ">".
export function insert_date(view: EditorView, day: string): boolean {
  if (!view.dom.isConnected || !in_date_hint_position(view.state) || !is_calendar_day(day)) return false;
  closeCompletion(view);
  const at = view.state.selection.main.head;
  view.dispatch({
    changes: { from: at, insert: day },
    selection: { anchor: at + day.length },
    scrollIntoView: true,
    userEvent: 'input.complete',
  });
  return true;
}
