import { describe, expect, it, vi } from 'vitest';
vi.stubEnv('TZ', 'Asia/Taipei');
import { indexed_entry } from './note_model';
import { PageStore } from './page_store';
import { TestEditor } from './test_editor';
import { open_vault, TestVault, use_test_clock } from './test_vault';

const DAY = 'Daily/2025-03-10.md';

use_test_clock();

const opened = open_vault;

const entry = (store: PageStore, id: string) => indexed_entry(store.index, id)!;

describe('send', () => {
  it('appends the trimmed text, registers its tags and empties the capture and its stored draft', async () => {
    const vault = new TestVault();
    const { store, page, registered } = await opened(vault);
    store.changeDraft('  buy milk #errand  ');
    await store.send();
    expect(page.native.commands('append')).toEqual([{ root: '/notes', day: '2025-03-10', text: 'buy milk #errand' }]);
    expect(vault.files.get(DAY)).toBe('- 09:30:00 buy milk #errand\n');
    expect(registered).toEqual([['errand']]);
    expect(store.draft).toBe('');
    expect(page.storage.getItem(store.cache('draft'))).toBe('""');
    expect(store.index.days.get('2025-03-10')?.[0].body).toBe('buy milk #errand');
  });

  it('goes to the new day just after midnight, before the page has rolled over', async () => {
    const vault = new TestVault();
    const { store, page } = await opened(vault);
    vi.setSystemTime(new Date(2025, 2, 11, 0, 0, 5));
    store.changeDraft('late thought');
    await store.send();
    expect(page.native.commands('append')[0].day).toBe('2025-03-11');
    expect(store.date).toBe('2025-03-11');
  });

  it('keeps text typed while the append runs, and keeps the draft when the append fails', async () => {
    const vault = new TestVault();
    const { store } = await opened(vault);
    const editor = new TestEditor('first', (text) => store.changeDraft(text.toString()));
    store.quick = editor.view;
    store.changeDraft('first');
    const sending = store.send();
    editor.type(' and more');
    await sending;
    expect(store.draft).toBe('first and more');

    vault.fail('append', 'Open a notes folder first.');
    await store.send();
    expect(store.draft).toBe('first and more');
    expect(store.toast).toBe('Open a notes folder first.');
  });
});

describe('toggleTask', () => {
  it('ticks a box in the file and puts the answered note into the index', async () => {
    const vault = new TestVault({ [DAY]: '- 09:00:00 [ ] call Bob\n' });
    const { store } = await opened(vault);
    await store.toggleTask(entry(store, `${DAY}::09:00:00`));
    expect(vault.files.get(DAY)).toBe('- 09:00:00 [x] call Bob\n');
    expect(entry(store, `${DAY}::09:00:00`).task?.checked).toBe(true);
    expect(store.taskBusy.size).toBe(0);
  });

  it.each([
    ['the entry itself', `${DAY}::09:00:00`, '[ ] call Bob'],
    ['its whole daily note', DAY, '- 09:00:00 [ ] call Bob\n'],
  ])('ticks the box of %s through the open editor and saves', async (_, open, text) => {
    const vault = new TestVault({ [DAY]: '- 09:00:00 [ ] call Bob\r\n' });
    const { store } = await opened(vault);
    await store.edit(entry(store, open));
    const editor = new TestEditor(store.session!.text, (t) => store.changeText(t));
    store.note = editor.view;
    expect(store.session!.text).toBe(text);
    await store.toggleTask(entry(store, `${DAY}::09:00:00`));
    expect(editor.state.doc.toString()).toBe(text.replace('[ ]', '[x]'));
    expect(vault.files.get(DAY)).toBe('- 09:00:00 [x] call Bob\r\n');
  });

  it('fails without writing when the open text differs from the file', async () => {
    const vault = new TestVault({ [DAY]: '- 09:00:00 [ ] call Bob\n' });
    const { store, page } = await opened(vault);
    await store.edit(entry(store, `${DAY}::09:00:00`));
    const editor = new TestEditor('[ ] call Bob and Ann', (t) => store.changeText(t));
    store.note = editor.view;
    await store.toggleTask(entry(store, `${DAY}::09:00:00`));
    expect(store.toast).toBe('The note changed. Reload or save a copy.');
    expect(page.native.commands('save')).toHaveLength(0);
  });
});

describe('trash', () => {
  it('discards an entry with at most two line breaks after it, and restores it at the current time', async () => {
    const vault = new TestVault({ [DAY]: '- 08:00:00 keep\n\n\n- 09:00:00 drop me\n\n\n- 10:00:00 last\n' });
    const { store, page } = await opened(vault);
    const dropped = entry(store, `${DAY}::09:00:00`);
    await store.discard(dropped);
    expect(vault.files.get(DAY)).toBe('- 08:00:00 keep\n\n\n\n- 10:00:00 last\n');
    expect(store.deleted).toEqual([{ body: 'drop me', date: '2025-03-10', at: Date.now() }]);
    expect(JSON.parse(page.storage.getItem(store.cache('trash'))!)).toEqual(store.deleted);
    expect(store.toast).toBe('Moved to Trash. Restore it from the menu.');

    vault.time = '12:00:00';
    const record = store.deleted[0];
    await Promise.all([store.restore(record), store.restore(record)]);
    expect(vault.files.get(DAY)).toBe('- 08:00:00 keep\n\n\n\n- 10:00:00 last\n- 12:00:00 drop me\n');
    expect(store.deleted).toEqual([]);
    expect(page.storage.getItem(store.cache('trash'))).toBe('[]');
  });

  it('leaves no record behind when the patch fails', async () => {
    const vault = new TestVault({ [DAY]: '- 09:00:00 drop me\n' });
    const { store, page } = await opened(vault);
    vault.write(DAY, '- 09:00:00 changed elsewhere\n');
    await store.discard(entry(store, `${DAY}::09:00:00`));
    expect(store.toast).toBe('This file changed elsewhere. Save a copy or reload the file.');
    expect(store.deleted).toEqual([]);
    expect(page.storage.getItem(store.cache('trash'))).toBe('[]');
  });
});

describe('retag', () => {
  it.each([
    ['replaces the old tag', 'plan #a', 'b', 'a', false, 'plan #b'],
    ['keeps the old tag with keepOld', 'plan #a', 'b', 'a', true, 'plan #a #b'],
    ['changes nothing for a tag the entry has', 'plan #a', 'a', '', false, 'plan #a'],
  ])('%s', async (_, body, newTag, oldTag, keepOld, after) => {
    const vault = new TestVault({ [DAY]: `- 09:00:00 ${body}\n` });
    const { store, registered } = await opened(vault);
    expect(await store.retag(`${DAY}::09:00:00`, newTag, oldTag, keepOld)).toBe(true);
    expect(vault.files.get(DAY)).toBe(`- 09:00:00 ${after}\n`);
    expect(registered).toEqual([[newTag]]);
  });
});

describe('convertToWiki', () => {
  it('makes a note of the entry and leaves a link with its tags in its place', async () => {
    const vault = new TestVault({ [DAY]: '- 09:00:00 Trip plan #travel\n' });
    const { store } = await opened(vault);
    await store.convertToWiki(`${DAY}::09:00:00`);
    expect(vault.files.get('Notes/Trip plan.md')).toBe('Trip plan #travel');
    expect(vault.files.get(DAY)).toBe('- 09:00:00 [[Trip plan]] #travel\n');
    expect(store.toast).toBe('Converted to [[Trip plan]] #travel');
  });

  it('keeps the new note and says so when replacing the entry fails', async () => {
    const vault = new TestVault({ [DAY]: '- 09:00:00 Trip plan\n' });
    const { store } = await opened(vault);
    vault.write(DAY, '- 09:00:00 Trip plan\n- 10:00:00 more\n');
    await store.convertToWiki(`${DAY}::09:00:00`);
    expect(vault.files.get('Notes/Trip plan.md')).toBe('Trip plan');
    expect(vault.files.get(DAY)).toBe('- 09:00:00 Trip plan\n- 10:00:00 more\n');
    expect(store.toast).toBe(
      'Kept a copy at Notes/Trip plan.md. The original note is unchanged. This file changed elsewhere. Save a copy or reload the file.',
    );
    expect(store.index.byPath.has('Notes/Trip plan.md')).toBe(true);
  });
});

describe('links', () => {
  it('creates a missing note with a heading of its name and opens it', async () => {
    const vault = new TestVault();
    const { store } = await opened(vault);
    await store.wiki('Ideas/Big idea|alias');
    expect(vault.files.get('Ideas/Big idea.md')).toBe('# Big idea\n\n');
    expect(store.session?.item.path).toBe('Ideas/Big idea.md');
  });

  it('creates nothing for a block that cannot be found', async () => {
    const vault = new TestVault({ [DAY]: '- 09:00:00 x\n' });
    const { store, page } = await opened(vault);
    await store.wiki('2025-03-10#^tm-nothing');
    expect(store.toast).toBe('Linked note not found. Check the block ID.');
    expect(page.native.commands('create_note')).toHaveLength(0);
  });

  it('makes a note from a selection and answers its link name', async () => {
    const vault = new TestVault({ 'Other/Idea.md': 'x' });
    const { store } = await opened(vault);
    expect(await store.extract('Idea\nbody')).toBe('Notes/Idea');
    expect(vault.files.get('Notes/Idea.md')).toBe('Idea\nbody');
  });
});

describe('chooseSuggestion', () => {
  it('gives a daily entry a block reference and inserts a link to it', async () => {
    const vault = new TestVault({ 'Daily/2025-03-09.md': '- 09:00:00 Weekly review\n' });
    const { store } = await opened(vault);
    store.autoLink = true;
    const editor = new TestEditor('see Weekly');
    store.quick = editor.view;
    const item = entry(store, 'Daily/2025-03-09.md::09:00:00');
    store.chooseSuggestion({ item, label: 'Weekly review' }, 4, 10);
    await store.pendingLink;
    const text = vault.files.get('Daily/2025-03-09.md')!;
    const ref = / \^tm-ref-[0-9a-f]{16}/.exec(text)![0];
    expect(editor.state.doc.toString()).toBe(`see [[Daily/2025-03-09#${ref.trim()}|Weekly review]]`);
  });

  it('drops the choice when the text changed meanwhile', async () => {
    const vault = new TestVault({ 'Notes/Plan.md': 'x' });
    const { store } = await opened(vault);
    store.autoLink = true;
    const editor = new TestEditor('Pla');
    store.quick = editor.view;
    store.chooseSuggestion({ item: entry(store, 'Notes/Plan.md'), label: 'Plan' }, 0, 3);
    editor.type('n');
    expect(await store.pendingLink).toBe(false);
    expect(editor.state.doc.toString()).toBe('Plan');
  });
});
