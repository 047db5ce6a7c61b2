// @vitest-environment happy-dom
import { Compartment, EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { page_keymap } from './keymap';
import { editor_extensions } from './setup';
import type { EditorHost, EditorProps } from './types';

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((view) => view.destroy()));

function editor(text: string, cursor: number | [number, number], given: Partial<EditorProps> = {}) {
  const props: EditorProps = {
    quick: true,
    identity: '1',
    initial: text,
    docs: [],
    tags: [],
    ready: () => {},
    change: vi.fn(),
    send: vi.fn(),
    open: vi.fn(),
    extract: vi.fn(async () => undefined),
    escape: vi.fn(),
    ...given,
  };
  const host: EditorHost = {
    props: () => props,
    openSuggestions: vi.fn(),
    closeSuggestions: vi.fn(),
    suggestionsOpen: () => false,
    openReminder: vi.fn(),
  };
  const view = new EditorView({ doc: text, extensions: editor_extensions(host, new Compartment()), parent: document.body });
  views.push(view);
  const [anchor, head] = typeof cursor === 'number' ? [cursor, cursor] : cursor;
  view.dispatch({ selection: EditorSelection.single(anchor, head) });
  const press = (key: string) => page_keymap(host).find((binding) => binding.key === key)!.run!(view);
  return { view, props, host, press };
}

describe('page keys', () => {
  it('sends with Enter in the capture field and breaks the line with Shift+Enter', () => {
    const { view, props, press } = editor('buy milk', 8);
    expect(press('Shift-Enter')).toBe(true);
    expect(view.state.doc.toString()).toBe('buy milk\n');
    expect(String(vi.mocked(props.change).mock.lastCall?.[0])).toBe('buy milk\n');
    expect(press('Enter')).toBe(true);
    expect(props.send).toHaveBeenCalledTimes(1);
  });

  it('leaves Enter to the list markup in the note editor, and Mod-Enter sends nothing there', () => {
    const { props, press } = editor('- item', 6, { quick: false });
    expect(press('Enter')).toBe(false);
    expect(press('Mod-Enter')).toBe(true);
    expect(props.send).not.toHaveBeenCalled();
  });

  it('opens the wiki link under the cursor, its ends included', () => {
    const { props, press } = editor('see [[Plan|the plan]] and', 21);
    expect(press('Mod-Shift-Enter')).toBe(true);
    expect(props.open).toHaveBeenCalledWith('Plan');
  });

  it('turns a selection into a link to the note made of it, with its tags in a writing editor', async () => {
    const extract = vi.fn(async () => 'Notes/Trip');
    const { view, press } = editor('plan the trip #travel now', [0, 21], { extract });
    expect(press('Mod-Enter')).toBe(true);
    await vi.waitFor(() => expect(view.state.doc.toString()).toBe('[[Notes/Trip]] #travel now'));
    expect(extract).toHaveBeenCalledWith('plan the trip #travel');
    expect(view.state.selection.main.head).toBe(22);
  });

  it('keeps the selection when the text changed before the note was made', async () => {
    let finish!: (name: string) => void;
    const extract = vi.fn(() => new Promise<string>((resolve) => (finish = resolve)));
    const { view, press } = editor('some text', [0, 4], { extract });
    press('Mod-Enter');
    view.dispatch({ changes: { from: 9, insert: '!' } });
    finish('Notes/some');
    await Promise.resolve();
    expect(view.state.doc.toString()).toBe('some text!');
  });

  it('opens the reminder picker from the date hint: Down only at the end of the text', () => {
    const atEnd = editor('call Ann>', 9);
    expect(atEnd.press('ArrowDown')).toBe(true);
    expect(atEnd.host.openReminder).toHaveBeenCalled();
    const inside = editor('call Ann> later', 9);
    expect(inside.press('ArrowDown')).toBe(false);
    expect(inside.press('Alt-ArrowDown')).toBe(true);
  });

  it('inserts today with Tab after a ">"', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2025, 2, 10, 12));
    const { view, press } = editor('call Ann>', 9);
    expect(press('Tab')).toBe(true);
    expect(view.state.doc.toString()).toBe('call Ann>2025-03-10');
    vi.useRealTimers();
  });

  it('passes Escape to the page when no completion is open', () => {
    const { props, press } = editor('x', 1);
    expect(press('Escape')).toBe(true);
    expect(props.escape).toHaveBeenCalled();
  });
});
