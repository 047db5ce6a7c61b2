// The page's key bindings, above every other binding of the editor. A binding that
// answers false passes the key on to the next one.
import {
  acceptCompletion,
  closeCompletion,
  completionStatus,
  moveCompletionSelection,
  startCompletion,
} from '@codemirror/autocomplete';
import type { KeyBinding } from '@codemirror/view';
import type { EditorView } from '@codemirror/view';
import { day_text, tags_of } from '../model';
import { in_date_hint_position, insert_date } from './date_hint';
import { wiki_link_at } from './line_scan';
import { is_writing, type EditorHost } from './types';

function open_link_at_cursor(view: EditorView, host: EditorHost): boolean {
  const head = view.state.selection.main.head;
  const line = view.state.doc.lineAt(head);
  const link = wiki_link_at(line.text, head - line.from);
  if (link) host.props().open(link.target);
  return true;
}

// The selected text becomes a note of its own, and a link to it takes its place.
function extract_selection(view: EditorView, host: EditorHost): boolean {
  const props = host.props();
  const { from, to } = view.state.selection.main;
  if (from === to) {
    if (props.quick) props.send?.();
    return true;
  }
  const text = view.state.sliceDoc(from, to);
  const doc = view.state.doc;
  const identity = props.identity;
  void props.extract(text).then((name) => {
    const now = host.props();
    if (name === undefined || view.state.doc !== doc || now.identity !== identity || !view.dom.isConnected) return;
    const tags = is_writing(now) ? tags_of(text).map((tag) => ` #${tag}`).join('') : '';
    const insert = `[[${name}]]${tags}`;
    view.dispatch({ changes: { from, to, insert }, selection: { anchor: from + insert.length }, userEvent: 'input' });
  });
  return true;
}

function picker_here(view: EditorView, host: EditorHost, atEnd: boolean): boolean {
  if (!is_writing(host.props()) || !in_date_hint_position(view.state)) return false;
  const pos = view.state.selection.main.head;
  if (atEnd && pos !== view.state.doc.length) return false;
  closeCompletion(view);
  host.openReminder({ view, pos, doc: view.state.doc });
  return true;
}

const completion_open = (view: EditorView) => completionStatus(view.state) === 'active';

const move = (forward: boolean, by: 'option' | 'page') => (view: EditorView) =>
  completion_open(view) && moveCompletionSelection(forward, by)(view);

export function page_keymap(host: EditorHost): KeyBinding[] {
  return [
    { key: 'Mod-Shift-Enter', run: (view) => open_link_at_cursor(view, host) },
    { key: 'Mod-Enter', run: (view) => extract_selection(view, host) },
    {
      key: 'Escape',
      run: (view) => {
        if (!closeCompletion(view)) host.props().escape();
        return true;
      },
    },
    { key: 'ArrowDown', run: (view) => picker_here(view, host, true) || move(true, 'option')(view) },
    { key: 'Alt-ArrowDown', run: (view) => picker_here(view, host, false) },
    {
      key: 'Tab',
      run: (view) => {
        if (view.composing) return false;
        if (is_writing(host.props()) && in_date_hint_position(view.state)) return insert_date(view, day_text()) || true;
        return completion_open(view) && acceptCompletion(view);
      },
    },
    {
      key: 'Shift-Enter',
      run: (view) => {
        view.dispatch(view.state.replaceSelection('\n'), { scrollIntoView: true, userEvent: 'input' });
        return true;
      },
    },
    {
      key: 'Enter',
      run: (view) => {
        if (view.composing) return true;
        if (completion_open(view) && acceptCompletion(view)) return true;
        const props = host.props();
        if (!props.quick) return false;
        props.send?.();
        return true;
      },
    },
    { key: 'Ctrl-Space', run: startCompletion },
    { key: 'Alt-`', run: startCompletion },
    { key: 'Alt-i', run: startCompletion },
    { key: 'ArrowUp', run: move(false, 'option') },
    { key: 'PageDown', run: move(true, 'page') },
    { key: 'PageUp', run: move(false, 'page') },
  ];
}
