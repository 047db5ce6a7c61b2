// A stand-in for a mounted editor view: a real editor state, transactions applied as the
// view applies them, and every change of text passed on as the editor's `change` does.
import { EditorState, type Text, type TransactionSpec } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

export class TestEditor {
  state: EditorState;
  hasFocus = false;
  composing = false;
  dom = { isConnected: true };
  focused = 0;

  constructor(
    text: string,
    private change: (text: Text) => void = () => {},
  ) {
    this.state = EditorState.create({ doc: text });
  }

  dispatch(change: TransactionSpec): void {
    const transaction = this.state.update(change);
    this.state = transaction.state;
    if (transaction.docChanged) this.change(this.state.doc);
  }

  focus(): void {
    this.focused += 1;
  }

  type(text: string): void {
    const end = this.state.doc.length;
    this.dispatch({ changes: { from: end, insert: text }, selection: { anchor: end + text.length } });
  }

  get view(): EditorView {
    return this as unknown as EditorView;
  }
}
