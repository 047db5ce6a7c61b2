// A stand-in for a mounted editor view: a real editor state, transactions applied as the
// view applies them, and every change of text passed on as the editor's `change` does: as
// a reader of the new text, whose calls are counted.
import { EditorState, type TransactionSpec } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

export class TestEditor {
  state: EditorState;
  hasFocus = false;
  composing = false;
  dom = { isConnected: true };
  focused = 0;
  reads = 0;

  constructor(
    text: string,
    private change: (text: () => string) => void = () => {},
  ) {
    this.state = EditorState.create({ doc: text });
  }

  dispatch(change: TransactionSpec): void {
    const transaction = this.state.update(change);
    this.state = transaction.state;
    if (transaction.docChanged) {
      const doc = this.state.doc;
      this.change(() => {
        this.reads += 1;
        return doc.toString();
      });
    }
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
