// The editor's one completion source: "[[" links to notes, "#" registered tags, and in
// the capture field the note suggestions, which open their own popup rather than the
// toolkit's list.
import type { Completion, CompletionContext, CompletionResult } from '@codemirror/autocomplete';
import type { EditorView } from '@codemirror/view';
import { link_name_for, note_name, take_batch, type Doc } from '../model';
import { in_date_hint_position } from './date_hint';
import { is_writing, type EditorHost } from './types';

const LINK_BEFORE = /!?\[\[([^\]\n]*)$/;
const TAG_BEFORE = /(?:^|[\s（(，,])#([\p{L}\p{M}\p{N}_/-]*)$/u;
const UNSUGGESTED = /[#[\]`]/;
const MAX_TERM = 160;

// One option list per list of docs: typing re-asks for it on every key.
const link_options = new WeakMap<readonly Doc[], Completion[]>();

function apply_link(docs: readonly Doc[], path: string) {
  return (view: EditorView, _completion: Completion, from: number, to: number) => {
    const insert = `${link_name_for(docs, path)}]]`;
    const end = view.state.doc.sliceString(to, to + 2) === ']]' ? to + 2 : to;
    view.dispatch({
      changes: { from, to: end, insert },
      selection: { anchor: from + insert.length },
      userEvent: 'input.complete',
    });
  };
}

function options_for(docs: readonly Doc[]): Completion[] {
  let options = link_options.get(docs);
  if (!options) {
    options = docs.map((doc) => ({ label: note_name(doc.path), detail: doc.path, apply: apply_link(docs, doc.path) }));
    link_options.set(docs, options);
  }
  return options;
}

export function link_completion(context: CompletionContext, docs: readonly Doc[]): CompletionResult | null | undefined {
  const line = context.state.doc.lineAt(context.pos);
  const before = context.state.doc.sliceString(line.from, context.pos);
  const m = LINK_BEFORE.exec(before);
  if (!m) return undefined;
  if (m[1].includes('|')) return null;
  return { from: context.pos - m[1].length, options: options_for(docs), validFor: /^[^\]|\n]*$/ };
}

export function tag_completion(context: CompletionContext, tags: readonly string[]): CompletionResult | null | undefined {
  const line = context.state.doc.lineAt(context.pos);
  const before = context.state.doc.sliceString(line.from, context.pos);
  const m = TAG_BEFORE.exec(before);
  if (!m) return undefined;
  if (tags.length === 0) return null;
  return {
    from: context.pos - m[1].length,
    options: tags.map((tag, i) => ({ label: tag, type: 'tag', apply: `${tag} `, boost: Math.max(0, 80 - i) })),
    validFor: /^[\p{L}\p{M}\p{N}_/-]*$/u,
  };
}

// The capture field's term: the first line when the cursor ends it, without markup.
export function suggestion_term(context: CompletionContext): string | undefined {
  const { state } = context;
  const selection = state.selection.main;
  if (state.selection.ranges.length !== 1 || !selection.empty) return undefined;
  const first = state.doc.line(1);
  if (context.pos !== first.to) return undefined;
  if (UNSUGGESTED.test(first.text)) return undefined;
  const term = first.text.replace(/^\s+/u, '');
  if (term.length < 1 || term.length > MAX_TERM || term.startsWith('!') || term.startsWith('/')) return undefined;
  return term;
}

export function completion_source(host: EditorHost) {
  return (context: CompletionContext): CompletionResult | null => {
    const view = context.view;
    if (view?.composing) return null;
    const props = host.props();
    if (is_writing(props) && in_date_hint_position(context.state)) return null;
    const link = link_completion(context, props.docs);
    if (link !== undefined) return link;
    const tag = tag_completion(context, props.tags);
    if (tag !== undefined) return tag;
    const autoLink = props.autoLink;
    if (!autoLink || !view || !view.hasFocus) return null;
    const term = suggestion_term(context);
    if (term === undefined) return null;
    const rest = autoLink.suggester().iterate(term);
    const rows = take_batch(rest);
    if (rows.length > 0) {
      host.openSuggestions({ view, doc: context.state.doc, end: context.pos, term, rows, rest, choose: autoLink.choose });
    }
    return null;
  };
}
