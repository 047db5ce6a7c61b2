// Markdown rendered in place: classes over the parse tree's headings, emphasis, code and
// quotes, and per line tags, task boxes and wiki links. Marks and links that the cursor
// touches show as they are typed. Only the visible part of the text is decorated.
import { syntaxTree } from '@codemirror/language';
import { type EditorState, type Range } from '@codemirror/state';
import { Decoration, type DecorationSet } from '@codemirror/view';
import { day_text, find_doc_by_link, note_name, scan_line_tags, tag_class_name, type Doc } from '../model';
import { in_date_hint_position } from './date_hint';
import { task_box_of_line, wiki_links_of_line } from './line_scan';
import { DateHintWidget, date_hint_tip, TaskBoxWidget, task_box_label, WikiLinkWidget } from './widgets';

export interface DecorationContext {
  // The editor has the keyboard focus, and whether a composition runs.
  focused: boolean;
  composing: boolean;
  // The capture field, or the note editor with a daily entry open.
  writing: boolean;
  docs: readonly Doc[];
}

interface Span {
  from: number;
  to: number;
}

const MARK_SIZE: Record<string, number> = { StrongEmphasis: 2, Emphasis: 1, Strikethrough: 2 };
const INLINE = new Set(['StrongEmphasis', 'Emphasis', 'Strikethrough', 'InlineCode']);
const hidden = Decoration.replace({});
const mark = (cls: string) => Decoration.mark({ class: cls });
const strike = mark('md-Strikethrough');
const quote = mark('md-quote');
const code = mark('md-code');
const raw_link = mark('md-link');

function touched(state: EditorState, context: DecorationContext, from: number, to: number): boolean {
  if (!context.focused) return false;
  return state.selection.ranges.some((range) => range.from <= to && range.to >= from);
}

function overlaps(spans: readonly Span[], from: number, to: number): boolean {
  return spans.some((span) => span.from < to && span.to > from);
}

export function markdown_decorations(
  state: EditorState,
  visible: readonly Span[],
  context: DecorationContext,
): DecorationSet {
  const found: Range<Decoration>[] = [];
  const codeSpans: Span[] = [];
  const blocks: Span[] = [];
  // Marks hidden by the tree; a wiki link widget over them takes their place.
  const hides: Span[] = [];
  const tree = syntaxTree(state);
  for (const { from, to } of visible) {
    tree.iterate({
      from,
      to,
      enter(node) {
        const name = node.name;
        if (name === 'FencedCode' || name === 'CodeBlock') {
          found.push(code.range(node.from, node.to));
          codeSpans.push({ from: node.from, to: node.to });
          blocks.push({ from: node.from, to: node.to });
          return false;
        }
        if (name === 'Blockquote') {
          found.push(quote.range(node.from, node.to));
          return;
        }
        if (name.startsWith('ATXHeading')) {
          found.push(mark(`md-heading level${name.slice(10)}`).range(node.from, node.to));
          const marks = node.node.getChild('HeaderMark');
          if (marks && marks.from === node.from && !touched(state, context, node.from, node.to)) {
            const after = state.doc.sliceString(marks.to, marks.to + 1) === ' ' ? marks.to + 1 : marks.to;
            if (after > marks.from) hides.push({ from: marks.from, to: after });
          }
          return;
        }
        if (!INLINE.has(name)) return;
        found.push(mark(`md-${name}`).range(node.from, node.to));
        let size = MARK_SIZE[name] ?? 0;
        if (name === 'InlineCode') {
          codeSpans.push({ from: node.from, to: node.to });
          const open = node.node.firstChild;
          size = open?.name === 'CodeMark' ? open.to - open.from : 0;
        }
        if (size > 0 && node.to - node.from > size * 2 && !touched(state, context, node.from, node.to)) {
          hides.push({ from: node.from, to: node.from + size }, { from: node.to - size, to: node.to });
        }
      },
    });
  }
  const widgets: Span[] = [];
  for (const { from, to } of visible) {
    for (let pos = from; pos <= to; ) {
      const line = state.doc.lineAt(pos);
      if (!blocks.some((block) => block.from <= line.from && block.to >= line.to)) {
        decorate_line(state, context, line.from, line.text, codeSpans, found, widgets);
      }
      pos = line.to + 1;
    }
  }
  for (const span of hides) if (!overlaps(widgets, span.from, span.to)) found.push(hidden.range(span.from, span.to));
  if (context.writing && context.focused && !context.composing && in_date_hint_position(state)) {
    const at = state.selection.main.head;
    const hint = new DateHintWidget(day_text(), at === state.doc.length, date_hint_tip());
    found.push(Decoration.widget({ widget: hint, side: 1 }).range(at));
  }
  return Decoration.set(found, true);
}

function inside(spans: readonly Span[], at: number): boolean {
  return spans.some((span) => at > span.from && at <= span.to);
}

function decorate_line(
  state: EditorState,
  context: DecorationContext,
  start: number,
  text: string,
  codeSpans: readonly Span[],
  found: Range<Decoration>[],
  widgets: Span[],
): void {
  const links = wiki_links_of_line(text).filter((link) => !inside(codeSpans, start + link.from + 1));
  scan_line_tags(text, (at, name) => {
    const from = start + at;
    const to = from + 1 + name.length;
    if (inside(codeSpans, to) || links.some((link) => at >= link.from && at < link.to)) return;
    found.push(mark(`md-tag tag-ink ${tag_class_name(name)}`).range(from, to));
  });
  const box = task_box_of_line(text);
  if (box) {
    const from = start + box.at;
    if (!touched(state, context, from, from + 3)) {
      const widget = new TaskBoxWidget(from, box.checked, task_box_label());
      found.push(Decoration.replace({ widget }).range(from, from + 3));
      widgets.push({ from, to: from + 3 });
    }
    if (box.checked && from + 3 < start + text.length) found.push(strike.range(from + 3, start + text.length));
  }
  for (const link of links) {
    const from = start + link.from;
    const to = start + link.to;
    if (touched(state, context, from, to)) {
      found.push(raw_link.range(from, to));
      continue;
    }
    const excerpt = link.embed ? (find_doc_by_link(context.docs, link.target)?.excerpt ?? '') : undefined;
    const label = link.alias || note_name(link.target);
    const widget = new WikiLinkWidget(link.target, label, excerpt);
    found.push(Decoration.replace({ widget }).range(from, to));
    widgets.push({ from, to });
  }
}
