import { CompletionContext } from '@codemirror/autocomplete';
import { markdown, commonmarkLanguage } from '@codemirror/lang-markdown';
import { EditorSelection, EditorState } from '@codemirror/state';
import type { Decoration } from '@codemirror/view';
import { Autolink, Strikethrough, Table, TaskList } from '@lezer/markdown';
import { describe, expect, it } from 'vitest';
import { TestEditor } from '../store/test_editor';
import { month_cells, moved, shift_month } from './calendar';
import { link_completion, suggestion_term, tag_completion } from './completion';
import { in_date_hint_position } from './date_hint';
import { markdown_decorations, type DecorationContext } from './decorations';
import { label_parts, scrolled, visible_rows } from './suggestion_rows';
import { DateHintWidget, TaskBoxWidget, WikiLinkWidget } from './widgets';

const language = markdown({ base: commonmarkLanguage, extensions: [Table, TaskList, Strikethrough, Autolink] });

// "¦" marks the cursor.
function state_of(text: string): EditorState {
  const at = text.indexOf('¦');
  const doc = at < 0 ? text : text.slice(0, at) + text.slice(at + 1);
  return EditorState.create({ doc, selection: EditorSelection.cursor(at < 0 ? doc.length : at), extensions: language });
}

describe('date hint position', () => {
  it.each([
    ['after a word', 'call Ann>¦', true],
    ['before a blank in the middle of a line', 'call Ann>¦ later', true],
    ['before a closing full-width mark', '（開會>¦）', true],
    ['after a complete code span', 'run `x` then>¦', true],
    ['after a single letter', 'a>¦', false],
    ['after a single letter and blanks', 'plan a  >¦', false],
    ['after a digit', 'x 5 >¦', false],
    ['after "="', 'x=>¦', false],
    ['after "-"', 'a->¦', false],
    ['after a backslash', 'a\\>¦', false],
    ['inside inline code', 'see `code>¦', false],
    ['inside a closed code span', 'see `code>¦`', false],
    ['inside a web address', 'https://example.com/a>¦', false],
    ['inside a link target', '[a](http>¦', false],
    ['inside an unclosed wiki link', '[[Note>¦', false],
    ['before a letter', 'call Ann>¦x', false],
    ['inside a fenced block', '```\ncall Ann>¦\n```', false],
  ])('%s', (_, text, expected) => {
    expect(in_date_hint_position(state_of(text))).toBe(expected);
  });

  it('needs one empty selection', () => {
    const state = state_of('call Ann>').update({ selection: EditorSelection.range(0, 9) }).state;
    expect(in_date_hint_position(state)).toBe(false);
  });
});

interface Shown {
  from: number;
  to: number;
  what: string;
}

// Every decoration as its range and its class, or its widget's kind and label.
function shown(text: string, context: Partial<DecorationContext> = {}): Shown[] {
  const state = state_of(text);
  const full: DecorationContext = { focused: false, composing: false, writing: false, docs: [], ...context };
  const set = markdown_decorations(state, [{ from: 0, to: state.doc.length }], full);
  const out: Shown[] = [];
  set.between(0, state.doc.length, (from, to, value: Decoration) => {
    // The options the decoration was made with, as CodeMirror keeps them.
    const { widget, class: mark } = value.spec as { widget?: unknown; class?: string };
    let what: string;
    if (widget instanceof TaskBoxWidget) what = `box:${widget.checked}`;
    else if (widget instanceof WikiLinkWidget) what = `link:${widget.label}${widget.excerpt !== undefined ? `:${widget.excerpt}` : ''}`;
    else if (widget instanceof DateHintWidget) what = `hint:${widget.atEnd}`;
    else what = mark ?? 'hidden';
    out.push({ from, to, what });
  });
  return out.sort((a, b) => a.from - b.from || b.to - a.to);
}

describe('decorations', () => {
  it('hides heading and emphasis marks unless the cursor touches them', () => {
    expect(shown('## Title\n**bold** x')).toEqual([
      { from: 0, to: 8, what: 'md-heading level2' },
      { from: 0, to: 3, what: 'hidden' },
      { from: 9, to: 17, what: 'md-StrongEmphasis' },
      { from: 9, to: 11, what: 'hidden' },
      { from: 15, to: 17, what: 'hidden' },
    ]);
    expect(shown('## Ti¦tle', { focused: true }).map((d) => d.what)).toEqual(['md-heading level2']);
  });

  it('keeps marks of a node no longer than twice its mark', () => {
    expect(shown('x ** y').some((d) => d.what === 'hidden')).toBe(false);
    expect(shown('`` `a` ``').filter((d) => d.what === 'hidden')).toEqual([
      { from: 0, to: 2, what: 'hidden' },
      { from: 7, to: 9, what: 'hidden' },
    ]);
  });

  it('draws a checked task box and strikes the rest of its line, after a daily time', () => {
    expect(shown('- 09:30:00 [x] done it')).toEqual([
      { from: 11, to: 14, what: 'box:true' },
      { from: 14, to: 22, what: 'md-Strikethrough' },
    ]);
    expect(shown('- [ ] open¦', { focused: true }).filter((d) => d.what.startsWith('box'))).toEqual([
      { from: 2, to: 5, what: 'box:false' },
    ]);
  });

  it('shows wiki links by name or alias, embeds with their excerpt, and raw when touched', () => {
    const docs = [{ path: 'Notes/Plan.md', rev: '', modified: 0, tags: [], links: [], excerpt: 'Q3 #work', daily: null }];
    expect(shown('see [[Notes/Plan]] and [[x|the x]] ![[Plan]]', { docs }).map((d) => d.what)).toEqual([
      'link:Plan',
      'link:the x',
      'link:Plan:Q3 #work',
    ]);
    expect(shown('see [[Pl¦an]]', { focused: true })).toEqual([{ from: 4, to: 12, what: 'md-link' }]);
  });

  it('marks valid tags outside code, and nothing inside a fenced block', () => {
    expect(shown('a #ok `#no` #123\n```\n#fenced [[x]]\n```').map((d) => d.what)).toEqual([
      expect.stringMatching(/^md-tag tag-ink tm-tag-/),
      'md-InlineCode',
      'hidden',
      'hidden',
      'md-code',
    ]);
  });

  it('puts the date hint at the cursor of a focused writing editor only', () => {
    expect(shown('call>¦', { focused: true, writing: true })).toEqual([{ from: 5, to: 5, what: 'hint:true' }]);
    expect(shown('call>¦ x', { focused: true, writing: true }).at(-1)).toEqual({ from: 5, to: 5, what: 'hint:false' });
    expect(shown('call>¦', { focused: true })).toEqual([]);
    expect(shown('call>¦', { focused: true, writing: true, composing: true })).toEqual([]);
  });
});

const docs = ['Notes/Plan.md', 'Work/Plan.md', 'Notes/Other.md'].map((path) => ({
  path,
  rev: '',
  modified: 0,
  tags: [],
  links: [],
  excerpt: '',
  daily: null,
}));

describe('completion', () => {
  const context = (text: string) => {
    const state = state_of(text);
    return new CompletionContext(state, state.selection.main.head, false);
  };

  it('offers every note after "[[" and writes an unambiguous name without doubling "]]"', () => {
    const result = link_completion(context('see [[Pl¦]]'), docs)!;
    expect(result.from).toBe(6);
    expect(result.options.map((o) => [o.label, o.detail])).toEqual([
      ['Plan', 'Notes/Plan.md'],
      ['Plan', 'Work/Plan.md'],
      ['Other', 'Notes/Other.md'],
    ]);
    const editor = new TestEditor('see [[Pl]]');
    const apply = result.options[1].apply as (view: unknown, c: unknown, from: number, to: number) => void;
    apply(editor.view, result.options[1], 6, 8);
    expect(editor.state.doc.toString()).toBe('see [[Work/Plan]]');
    expect(editor.state.selection.main.head).toBe(17);
    expect(link_completion(context('[[Plan|al¦'), docs)).toBeNull();
    expect(link_completion(context('[[Plan]] x¦'), docs)).toBeUndefined();
  });

  it('offers registered tags after a "#" that may start a tag, ranked by their order', () => {
    const result = tag_completion(context('note\n#wo¦'), ['work', 'home'])!;
    expect(result.from).toBe(6);
    expect(result.options).toEqual([
      { label: 'work', type: 'tag', apply: 'work ', boost: 80 },
      { label: 'home', type: 'tag', apply: 'home ', boost: 79 },
    ]);
    expect(tag_completion(context('（#¦'), ['a'])?.from).toBe(2);
    expect(tag_completion(context('#¦'), [])).toBeNull();
    expect(tag_completion(context('a#¦'), ['a'])).toBeUndefined();
  });

  it.each([
    ['a first line', 'Plan¦', 'Plan'],
    ['without leading blanks', '  Plan¦', 'Plan'],
    ['one Latin letter', 'P¦', 'P'],
    ['a line with a tag', 'Plan #x¦', undefined],
    ['a line with a bracket', 'Plan [¦', undefined],
    ['a command', '/plan¦', undefined],
    ['the cursor inside the line', 'Pl¦an', undefined],
    ['the second line', 'Plan\nmore¦', undefined],
  ])('takes the suggestion term from %s', (_, text, term) => {
    expect(suggestion_term(context(text))).toBe(term);
  });
});

describe('suggestion popup rows', () => {
  it('fits at most five rows, at least one, below the capture bar', () => {
    expect(visible_rows(800, 100)).toBe(5);
    expect(visible_rows(230, 100)).toBe(2);
    expect(visible_rows(100, 100)).toBe(1);
  });

  it('loads the next batch when scrolled near the end of the loaded rows', () => {
    expect(scrolled(0, 180, 10, false)).toEqual({ firstVisible: 0, visibleEnd: 5, loadMore: false, first: 0 });
    expect(scrolled(108, 180, 10, false)).toMatchObject({ firstVisible: 3, visibleEnd: 8, loadMore: true });
    expect(scrolled(108, 180, 10, true).loadMore).toBe(false);
    expect(scrolled(36 * 12, 180, 20, false).first).toBe(10);
  });

  it('shows a long label’s number apart and marks the term in the rest', () => {
    expect(label_parts('Meeting notes draft_12', 'notes')).toEqual({
      before: 'Meeting ',
      match: 'notes',
      after: ' draft',
      tail: '_12',
    });
    expect(label_parts('Plan 2', 'PL')).toEqual({ before: '', match: 'Pl', after: 'an 2', tail: '' });
  });
});

describe('reminder calendar', () => {
  it('lays out a month from Sunday in 42 cells', () => {
    const cells = month_cells('2025-03-10');
    expect(cells.indexOf('2025-03-01')).toBe(6);
    expect(cells.filter(Boolean)).toHaveLength(31);
    expect(cells).toHaveLength(42);
  });

  it('moves by days, weeks and months, keeping to real days', () => {
    expect(moved('2025-03-31', 'PageUp')).toBe('2025-02-28');
    expect(moved('2025-03-01', 'ArrowLeft')).toBe('2025-02-28');
    expect(moved('2025-03-01', 'ArrowUp')).toBe('2025-02-22');
    expect(moved('1900-01-01', 'ArrowLeft')).toBeUndefined();
    expect(moved('9999-12-31', 'PageDown')).toBeUndefined();
    expect(shift_month('2024-01-31', 1)).toBe('2024-02-29');
  });
});
