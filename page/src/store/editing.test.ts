import { Text } from '@codemirror/state';
import { describe, expect, it, vi } from 'vitest';
vi.stubEnv('TZ', 'Asia/Taipei');
import { indexed_entry } from './note_model';
import { PageStore } from './page_store';
import { TestEditor } from './test_editor';
import { MemoryStorage } from './test_support';
import { english_storage, open_vault, TestVault, use_test_clock } from './test_vault';

const DAY = 'Daily/2025-03-10.md';

use_test_clock();

const opened = open_vault;

async function open(store: PageStore, id: string): Promise<TestEditor> {
  await store.edit(indexed_entry(store.index, id)!);
  const editor = new TestEditor(store.session!.text, (text) => store.changeText(text));
  store.note = editor.view;
  return editor;
}

describe('saving the open note', () => {
  it('saves 390 ms after the last change, without registering tags', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'first' });
    const { store, page, registered } = await opened(vault);
    const editor = await open(store, 'Notes/a.md');
    editor.type(' #one');
    await vi.advanceTimersByTimeAsync(300);
    editor.type(' more');
    await vi.advanceTimersByTimeAsync(389);
    expect(page.native.commands('save')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(vault.files.get('Notes/a.md')).toBe('first #one more');
    expect(store.session!.base).toBe('first #one more');
    expect(registered).toEqual([]);
    expect(page.storage.getItem(store.cache('recover'))).toBeNull();
  });

  it('registers the new tags of a daily entry on an explicit flush', async () => {
    const vault = new TestVault({ [DAY]: '- 09:00:00 plan #old\n' });
    const { store, registered } = await opened(vault);
    const editor = await open(store, `${DAY}::09:00:00`);
    editor.type(' #new #old');
    expect(await store.flush()).toBe(true);
    expect(vault.files.get(DAY)).toBe('- 09:00:00 plan #old #new #old\n');
    expect(registered).toEqual([['new']]);
    // Registered once: the next flush finds nothing new.
    await store.flush();
    expect(registered).toEqual([['new']]);
  });

  it('keeps the line ends of a CR LF note, and of a daily note inside an entry', async () => {
    const vault = new TestVault({ 'Notes/w.md': 'one\r\ntwo\r\n', [DAY]: '- 09:00:00 a\r\n  b\r\n' });
    const { store } = await opened(vault);
    let editor = await open(store, 'Notes/w.md');
    expect(store.session!.text).toBe('one\ntwo\n');
    editor.type('three\n');
    await store.flush();
    expect(vault.files.get('Notes/w.md')).toBe('one\r\ntwo\r\nthree\r\n');

    await store.closeNote();
    editor = await open(store, `${DAY}::09:00:00`);
    expect(store.session!.text).toBe('a\nb');
    editor.type('\nc');
    await store.flush();
    expect(vault.files.get(DAY)).toBe('- 09:00:00 a\r\n  b\r\n  c\r\n');
  });

  it('keeps typing that happened during a save for the next one', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'x' });
    const { store, page } = await opened(vault);
    const editor = await open(store, 'Notes/a.md');
    const save = page.native.answers.save;
    page.native.answers.save = (args) => new Promise((resolve) => setTimeout(() => resolve(save(args)), 10));
    editor.type('1');
    const saving = store.flush();
    await vi.advanceTimersByTimeAsync(5);
    editor.type('2');
    await vi.advanceTimersByTimeAsync(10);
    await saving;
    expect(vault.files.get('Notes/a.md')).toBe('x1');
    expect(store.session!.text).toBe('x12');
    await vi.advanceTimersByTimeAsync(150);
    expect(JSON.parse(page.storage.getItem(store.cache('recover'))!)).toEqual({ id: 'Notes/a.md', text: 'x12', base: 'x1' });
    const again = store.flush();
    await vi.advanceTimersByTimeAsync(10);
    await again;
    expect(vault.files.get('Notes/a.md')).toBe('x12');
  });
});

describe('conflicts', () => {
  it('blocks close, escape and opening another note until a way out is chosen; the text stays', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'mine', 'Notes/b.md': 'other' });
    const { store, page } = await opened(vault);
    const editor = await open(store, 'Notes/a.md');
    vault.write('Notes/a.md', 'theirs');
    editor.type(' typed');
    expect(await store.flush()).toBe(false);
    expect(store.session!.error).toBe('This file changed elsewhere. Save a copy or reload the file.');
    expect(store.toast).toBe(store.session!.error);
    expect(await store.closeNote()).toBe(false);
    store.escape();
    await vi.advanceTimersByTimeAsync(10);
    await store.edit(indexed_entry(store.index, 'Notes/b.md')!);
    expect(store.session?.item.id).toBe('Notes/a.md');
    expect(store.session!.text).toBe('mine typed');
    expect(vault.files.get('Notes/a.md')).toBe('theirs');
    // A later save does not write over the newer file either.
    editor.type('!');
    expect(await store.flush()).toBe(false);
    expect(vault.files.get('Notes/a.md')).toBe('theirs');
    expect(page.native.commands('save')).toHaveLength(1);
  });

  it('retries a save that failed for another reason at the next save', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'x' });
    const { store, page } = await opened(vault);
    const editor = await open(store, 'Notes/a.md');
    vault.fail('save', 'No space left on device (os error 28)');
    editor.type('y');
    expect(await store.flush()).toBe(false);
    expect(store.toast).toBe('No space left on device (os error 28)');
    expect(JSON.parse(page.storage.getItem(store.cache('recover'))!).text).toBe('xy');
    expect(await store.flush()).toBe(true);
    expect(vault.files.get('Notes/a.md')).toBe('xy');
    expect(store.session!.error).toBe('');
  });

  it('saves a copy named after the title without unsafe characters, and closes the editor', async () => {
    const vault = new TestVault({ [DAY]: '- 09:00:00 Plan: Q3/Q4 [draft]|x\n' });
    const { store } = await opened(vault);
    const editor = await open(store, `${DAY}::09:00:00`);
    vault.write(DAY, '- 09:00:00 changed\n');
    editor.type(' more');
    await store.flush();
    expect(store.session!.error).toBe('This file changed elsewhere. Save a copy or reload the file.');
    await store.conflict(true);
    expect(vault.files.get('Notes/Plan Q3Q4 draftx copy.md')).toBe('Plan: Q3/Q4 [draft]|x more');
    expect(store.session).toBeNull();
    expect(vault.files.get(DAY)).toBe('- 09:00:00 changed\n');
  });

  it('discards and reloads the item when it still exists, and opens nothing when it is gone', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'x', 'Notes/b.md': 'y' });
    const { store, page } = await opened(vault);
    let editor = await open(store, 'Notes/a.md');
    vault.write('Notes/a.md', 'newer');
    editor.type('1');
    await store.flush();
    await store.conflict(false);
    expect(store.session?.text).toBe('newer');
    expect(store.session?.error).toBe('');
    expect(page.storage.getItem(store.cache('recover'))).toBeNull();

    editor = await open(store, 'Notes/b.md');
    vault.files.delete('Notes/b.md');
    editor.type('2');
    await store.flush();
    await store.conflict(false);
    expect(store.session).toBeNull();
  });
});

describe('recovery after a restart', () => {
  function stored(record: object): MemoryStorage {
    const storage = english_storage();
    storage.setItem('tm:/notes:recover', JSON.stringify(record));
    return storage;
  }

  it('puts the draft back and saves it when the file is unchanged', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'base' });
    const { store } = await opened(vault, stored({ id: 'Notes/a.md', text: 'base and more', base: 'base' }));
    expect(store.session?.text).toBe('base and more');
    expect(store.session?.key).toMatch(/recovered$/);
    expect(store.toast).toBe('Restored your unsaved draft.');
    await vi.advanceTimersByTimeAsync(390);
    expect(vault.files.get('Notes/a.md')).toBe('base and more');
  });

  it('shows the conflict when the file changed since the draft was typed', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'changed' });
    const { store, page } = await opened(vault, stored({ id: 'Notes/a.md', text: 'draft', base: 'base' }));
    expect(store.session?.text).toBe('draft');
    expect(store.session?.error).toBe('The original changed. Save a copy of your draft or reload.');
    await vi.advanceTimersByTimeAsync(1000);
    expect(await store.flush()).toBe(false);
    expect(page.native.commands('save')).toHaveLength(0);
  });
});

describe('recovery storage', () => {
  it('keeps every change once the next frame is drawn, and at once when the window or the page is left', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'x' });
    const { store, page } = await opened(vault);
    const recorded = () => JSON.parse(page.storage.getItem(store.cache('recover')) ?? 'null')?.text;
    const editor = await open(store, 'Notes/a.md');
    editor.type('1');
    editor.type('2');
    await vi.advanceTimersByTimeAsync(17);
    expect(recorded()).toBe('x12');
    for (const leaving of ['blur', 'pagehide']) {
      editor.type(leaving[0]);
      page.window.dispatchEvent(new Event(leaving));
      expect(recorded()).toBe(store.session!.text);
    }
    expect(recorded()).toBe('x12bp');
    // Taken back to the saved text: no record is left to restore what was deleted.
    editor.dispatch({ changes: { from: 1, to: store.session!.text.length } });
    await vi.advanceTimersByTimeAsync(17);
    expect(page.storage.getItem(store.cache('recover'))).toBeNull();
  });

  it("reads the editor's whole text only to save it or when it could be the saved one", async () => {
    const vault = new TestVault({ 'Notes/a.md': 'x' });
    const { store, page } = await opened(vault);
    const editor = await open(store, 'Notes/a.md');
    const reads = vi.spyOn(Text.prototype, 'toString');
    for (const key of 'abc') editor.type(key);
    await vi.advanceTimersByTimeAsync(17);
    expect(reads).not.toHaveBeenCalled();
    expect(JSON.parse(page.storage.getItem(store.cache('recover'))!).text).toBe('xabc');
    await vi.advanceTimersByTimeAsync(390);
    expect(vault.files.get('Notes/a.md')).toBe('xabc');
    expect(reads).toHaveBeenCalledTimes(1);
    // Taken back to the saved length: read, found unchanged, and nothing left to recover.
    editor.type('d');
    editor.dispatch({ changes: { from: 4, to: 5 } });
    await vi.advanceTimersByTimeAsync(17);
    expect(reads).toHaveBeenCalledTimes(2);
    expect(page.storage.getItem(store.cache('recover'))).toBeNull();
    reads.mockRestore();
  });

  it('drops an older record when the new text does not fit, and the save still goes to disk', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'x' });
    const storage = english_storage();
    const { store } = await opened(vault, storage);
    const editor = await open(store, 'Notes/a.md');
    editor.type('1');
    await vi.advanceTimersByTimeAsync(150);
    expect(storage.getItem(store.cache('recover'))).not.toBeNull();
    const setItem = storage.setItem.bind(storage);
    storage.setItem = (key, value) => {
      if (value.length > 100) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      setItem(key, value);
    };
    editor.type('y'.repeat(200));
    await vi.advanceTimersByTimeAsync(150);
    expect(storage.getItem(store.cache('recover'))).toBeNull();
    expect(store.toast).toBe('');
    await vi.advanceTimersByTimeAsync(390);
    expect(vault.files.get('Notes/a.md')).toBe('x1' + 'y'.repeat(200));
  });
});

describe('previews and escape', () => {
  it('previews nothing while the editor has the focus or unsaved text', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'a', 'Notes/b.md': 'b' });
    const { store } = await opened(vault);
    const editor = await open(store, 'Notes/a.md');
    const b = indexed_entry(store.index, 'Notes/b.md')!;
    editor.hasFocus = true;
    await store.preview(b);
    expect(store.session!.item.id).toBe('Notes/a.md');
    editor.hasFocus = false;
    editor.type('!');
    await store.preview(b);
    expect(store.session!.item.id).toBe('Notes/a.md');
    await store.flush();
    await store.preview(b);
    expect(store.session!.item.id).toBe('Notes/b.md');
    expect(store.selected).toBe('Notes/b.md');
  });

  it('closes a panel before the note, and the note before the drawer', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'a' });
    const { store, page } = await opened(vault);
    await open(store, 'Notes/a.md');
    store.setPanel('search');
    store.escape();
    expect(store.panel).toBe('');
    expect(store.session).not.toBeNull();
    store.escape();
    await vi.advanceTimersByTimeAsync(150);
    expect(store.session).toBeNull();
    store.escape();
    await vi.advanceTimersByTimeAsync(400);
    expect(page.native.commands('hide')).toHaveLength(1);
  });

  it('keeps the focus in the note when a change elsewhere reloads it, and takes none otherwise', async () => {
    for (const typing of [true, false]) {
      const vault = new TestVault({ 'Notes/a.md': 'a' });
      const { store } = await opened(vault);
      const editor = await open(store, 'Notes/a.md');
      await vi.advanceTimersByTimeAsync(20);
      editor.hasFocus = typing;
      const focused = editor.focused;
      vault.write('Notes/a.md', 'changed elsewhere');
      await store.refresh(true);
      await vi.advanceTimersByTimeAsync(20);
      expect(store.session!.text).toBe('changed elsewhere');
      expect(editor.focused).toBe(focused + (typing ? 1 : 0));
    }
  });

  it('only moves the focus when the open item is opened again', async () => {
    const vault = new TestVault({ 'Notes/a.md': 'a' });
    const { store, page } = await opened(vault);
    const editor = await open(store, 'Notes/a.md');
    const key = store.session!.key;
    await vi.advanceTimersByTimeAsync(20);
    const focused = editor.focused;
    await store.edit(indexed_entry(store.index, 'Notes/a.md')!);
    await vi.advanceTimersByTimeAsync(20);
    expect(store.session!.key).toBe(key);
    expect(editor.focused).toBe(focused + 1);
    expect(page.native.commands('read')).toHaveLength(1);
  });
});
