import { describe, expect, it, vi } from 'vitest';
vi.stubEnv('TZ', 'Asia/Taipei');
import { current_language } from '../i18n/messages';
import { PageStore } from './page_store';
import {
  daily,
  deferred,
  english_storage,
  folder_answers,
  FullStorage,
  install_fake_page,
  MemoryStorage,
  note,
  RefusedStorage,
  snapshot,
  started,
  use_fake_clock,
  type Answer,
  type FakePage,
} from './test_support';
import type { Doc } from './types';

const TODAY = '2025-03-10';

// Noon of 2025-03-10 in Taipei, on fake timers.
use_fake_clock(new Date(2025, 2, 10, 12, 0, 0));

describe('toasts', () => {
  it('shows information for 3.2 s, and a new toast replaces the old and restarts the time', async () => {
    install_fake_page();
    const store = new PageStore();
    store.notify('first');
    await vi.advanceTimersByTimeAsync(3000);
    store.notify('second');
    await vi.advanceTimersByTimeAsync(3000);
    expect(store.toast).toBe('second');
    const version = store.version;
    await vi.advanceTimersByTimeAsync(200);
    expect(store.toast).toBe('');
    expect(store.version).toBe(version + 1);
  });

  it.each([
    ['a native failure string as it came', 'Open a notes folder first.', 'Open a notes folder first.'],
    ['a page error by its message alone', new Error('Broken'), 'Broken'],
  ])('reports %s, for 6 s', async (_, failure, shown) => {
    install_fake_page();
    const store = new PageStore();
    store.report(failure);
    await vi.advanceTimersByTimeAsync(5999);
    expect(store.toast).toBe(shown);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.toast).toBe('');
  });

  it('waits while a dialog holds it, then shows for its whole time', async () => {
    install_fake_page();
    const store = new PageStore();
    store.notify('first');
    await vi.advanceTimersByTimeAsync(3000);
    store.holdToast(true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.toast).toBe('first');
    store.notify('second');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.toast).toBe('second');
    store.holdToast(false);
    await vi.advanceTimersByTimeAsync(3199);
    expect(store.toast).toBe('second');
    await vi.advanceTimersByTimeAsync(1);
    expect(store.toast).toBe('');
  });
});

describe('start', () => {
  it('syncs the language, then registers all eight events before any other command', async () => {
    const storage = english_storage();
    storage.setItem('height', '50');
    const { page } = await started(folder_answers([]), storage);
    const log = page.native.log;
    const listened = log.filter((line) => line.startsWith('listen ')).map((line) => line.slice(7));
    expect(listened.sort()).toEqual(
      ['dismiss', 'focus-control', 'focus-log-change', 'request-quit', 'settings-change', 'summon', 'toggle-visible', 'vault-change'],
    );
    const lastListen = Math.max(...listened.map((event) => log.indexOf(`listen ${event}`)));
    const commands = log.filter((line) => line.startsWith('invoke '));
    expect(commands[0]).toBe('invoke set_language');
    expect(log.indexOf('invoke set_language')).toBeLessThan(log.indexOf('listen summon'));
    for (const command of commands.slice(1)) expect(log.indexOf(command)).toBeGreaterThan(lastListen);
    expect(page.native.commands('height')).toEqual([{ value: 50 }]);
    expect(page.native.commands('open_root')).toEqual([{ mode: 'last' }]);
  });

  it.each<[string, Record<string, Answer>, string]>([
    ['no main shortcut', { shortcut: () => Promise.reject('taken') }, 'Another app uses this shortcut. Choose a new one in Settings.'],
    ['main shortcut but no alternate', { down_registered: () => false }, 'Super+Alt+Shift+↓ is unavailable. Your regular shortcut still works.'],
    ['no shortcut at all', { shortcut: () => '', down_registered: () => false }, 'Another app uses this shortcut. Choose a new one in Settings.'],
    ['both shortcuts', {}, ''],
  ])('warns for 8 s about %s', async (_, answers, warning) => {
    const { store } = await started(folder_answers([], answers));
    expect(store.ready).toBe(true);
    expect(store.toast).toBe(warning);
    await vi.advanceTimersByTimeAsync(7900);
    expect(store.toast).toBe(warning);
    await vi.advanceTimersByTimeAsync(100);
    expect(store.toast).toBe('');
  });

  it('hides on dismiss and shows again on summon', async () => {
    const { store, page } = await started(folder_answers([]));
    page.native.emit('dismiss');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.hiding).toBe(true);
    expect(page.native.commands('hide')).toEqual([{ handle: false, focus: null }]);
    store.jump('2025-01-01');
    page.native.emit('summon');
    expect(store.hiding).toBe(false);
    expect(store.target).toBe('today');
  });
});

describe('blur', () => {
  it.each([
    ['hides 180 ms after another app takes the focus', false, false, 1],
    ['keeps the drawer when it should stay on top', true, false, 0],
    ['keeps the drawer when the page got the focus back', false, true, 0],
  ])('%s', async (_, sticky, refocused, hides) => {
    const { store, page } = await started(folder_answers([]));
    store.sticky = sticky;
    page.document.focused = false;
    page.window.dispatchEvent(new Event('blur'));
    await vi.advanceTimersByTimeAsync(170);
    page.document.focused = refocused;
    await vi.advanceTimersByTimeAsync(10);
    expect(page.native.commands('hide')).toHaveLength(hides);
  });
});

describe('openRoot', () => {
  it.each([
    [1, 'Skipped 1 oversized or unreadable item.'],
    [2, 'Skipped 2 oversized or unreadable items.'],
  ])('reports %i skipped items', async (skipped, message) => {
    const { store } = await started(folder_answers([], { open_root: () => snapshot([], { skipped }) }));
    expect(store.toast).toBe(message);
    expect(store.root).toBe('/notes');
    expect([store.loading, store.changingRoot, store.choosing]).toEqual([false, false, false]);
  });

  it('leaves the folder closed with the message when its settings cannot be read', async () => {
    const { store } = await started(folder_answers([note('a.md')], { settings: () => '[1]' }));
    expect(store.root).toBe('');
    expect(store.docs).toEqual([]);
    expect(store.error).toBe('Couldn’t read the Quillnest settings file.');
    expect(store.toast).toBe(store.error);
    expect(store.loading).toBe(false);
  });

  it('keeps the failure text of open_root as the error', async () => {
    const { store } = await started(folder_answers([], { open_root: () => Promise.reject('No such file or directory (os error 2)') }));
    expect(store.error).toBe('No such file or directory (os error 2)');
    expect([store.root, store.loading, store.ready]).toEqual(['', false, true]);
  });

  it('restores the folder draft and trash from storage', async () => {
    const storage = english_storage();
    storage.setItem('tm:/notes:draft', '"half a thought"');
    storage.setItem('tm:/notes:trash', '{"not":"a list"}');
    const { store } = await started(folder_answers([]), storage);
    expect(store.draft).toBe('half a thought');
    expect(store.draftKey).toBe(1);
    expect(store.deleted).toEqual([]);
    expect(store.cache('draft')).toBe('tm:/notes:draft');
  });

  // Storage from an earlier start (a folder's keys, display preferences) without a
  // language says nothing about the language: an English system stays English.
  it.each([
    ['a remembered folder', snapshot([]), {}],
    ['no remembered folder', null, {}],
    ['a folder and earlier storage', snapshot([]), { 'tm:/notes:draft': '"x"', height: '40' }],
  ])('%s keeps following the system', async (_, answer, items) => {
    const storage = new MemoryStorage();
    for (const [key, value] of Object.entries(items)) storage.setItem(key, value);
    const { store, page } = await started(folder_answers([], { open_root: () => answer }), storage);
    expect(store.language).toBe('system');
    expect(current_language()).toBe('en');
    expect(page.native.commands('set_language').map((args) => args.language)).toEqual(['en']);
  });

  it('keeps a stored English preference on the first open of a folder', async () => {
    const storage = new MemoryStorage();
    storage.setItem('language', '"en"');
    const { store } = await started(folder_answers([]), storage);
    expect(store.language).toBe('en');
    expect(current_language()).toBe('en');
  });
});

describe('refresh', () => {
  const docs = [note('a.md'), daily(TODAY, '- 09:00:00 hello\n')];

  it('replaces nothing and renders nothing for an unchanged snapshot', async () => {
    const { store } = await started(folder_answers(docs));
    const [version, generation] = [store.version, store.generation];
    await store.refresh();
    expect([store.version, store.generation]).toEqual([version, generation]);
  });

  it.each([
    ['rev', { rev: 'r2' }],
    ['modified', { modified: 2 }],
    ['daily', { daily: '- 09:00:00 hello\n- 10:00:00 more\n' }],
  ])('replaces the data when a doc differs in %s', async (_, change) => {
    const current: Doc[] = [...docs];
    const { store } = await started(folder_answers(docs, { snapshot: () => snapshot(current) }));
    current[1] = { ...docs[1], ...change };
    const generation = store.generation;
    await store.refresh();
    expect(store.generation).toBe(generation + 1);
    expect(store.index.byPath.get(docs[1].path)).toEqual(current[1]);
  });

  it.each([
    [[note('a.md')], 'Reindexed 1 Markdown file.'],
    [docs, 'Reindexed 2 Markdown files.'],
  ])('with force replaces the data and tells the count', async (answered, message) => {
    const { store, page } = await started(folder_answers(answered));
    const generation = store.generation;
    await store.refresh(true);
    expect(store.generation).toBe(generation + 1);
    expect(store.toast).toBe(message);
    expect(page.native.commands('snapshot').at(-1)).toEqual({ root: '/notes', force: true });
  });

  it('throws away a snapshot answered after a write changed the data, and tries again', async () => {
    const pending = deferred<unknown>();
    let asked = 0;
    const { store, page } = await started(
      folder_answers(docs, { snapshot: () => (++asked === 1 ? pending.promise : snapshot(docs)) }),
    );
    const running = store.refresh();
    await vi.advanceTimersByTimeAsync(0);
    const written = note('b.md', { rev: 'new' });
    store.updateDoc(written);
    pending.resolve(snapshot(docs));
    await running;
    expect(store.index.byPath.get('b.md')).toEqual(written);
    await vi.advanceTimersByTimeAsync(400);
    expect(page.native.commands('snapshot')).toHaveLength(2);
  });

  it('runs one refresh at a time and debounces change events', async () => {
    const pending = deferred<unknown>();
    let asked = 0;
    const { store, page } = await started(
      folder_answers(docs, { snapshot: () => (++asked === 1 ? pending.promise : snapshot(docs)) }),
    );
    const running = store.refresh();
    await vi.advanceTimersByTimeAsync(0);
    await store.refresh();
    pending.resolve(snapshot(docs));
    await running;
    for (let i = 0; i < 3; i += 1) {
      page.native.emit('vault-change');
      await vi.advanceTimersByTimeAsync(300);
    }
    await vi.advanceTimersByTimeAsync(400);
    expect(page.native.commands('snapshot')).toHaveLength(2);
  });

  it('reports a failed snapshot and can refresh again', async () => {
    let fail = true;
    const { store, page } = await started(
      folder_answers(docs, { snapshot: () => (fail ? Promise.reject('database is locked') : snapshot(docs)) }),
    );
    await store.refresh();
    expect(store.toast).toBe('database is locked');
    expect(store.refreshing).toBe(false);
    fail = false;
    await store.refresh(true);
    expect(page.native.commands('snapshot')).toHaveLength(2);
  });
});

describe('day navigation', () => {
  const future = '2025-03-20';

  it('makes the daily note of a future day and selects it as the capture day', async () => {
    const made = daily(future);
    const { store, page } = await started(folder_answers([], { ensure_day: () => made }));
    const jumps = store.jumpNo;
    await store.go(future);
    expect(page.native.commands('ensure_day')).toEqual([{ root: '/notes', day: future }]);
    expect(store.index.dayFiles.get(future)).toHaveLength(1);
    expect([store.selectedDay, store.captureDay, store.target]).toEqual([future, future, future]);
    expect(store.jumpNo).toBe(jumps + 1);
  });

  it('only scrolls to a past day, and reaches back the rail for it', async () => {
    const { store, page } = await started(folder_answers([]));
    await store.go('2024-12-01');
    expect(page.native.commands('ensure_day')).toEqual([]);
    expect([store.selectedDay, store.captureDay, store.target]).toEqual(['', TODAY, '2024-12-01']);
    expect(store.earliest).toBe('2024-11-21');
    await store.go(TODAY);
    expect(store.target).toBe('today');
  });

  it('gives up when another navigation overtakes it', async () => {
    const pending = deferred<Doc>();
    const { store } = await started(folder_answers([], { ensure_day: () => pending.promise }));
    const going = store.go(future);
    await vi.advanceTimersByTimeAsync(0);
    store.jump('today');
    pending.resolve(daily(future));
    await going;
    expect([store.selectedDay, store.target]).toEqual(['', 'today']);
    expect(store.index.dayFiles.has(future)).toBe(true);
  });

  it('waits in the write queue behind earlier writes', async () => {
    const order: string[] = [];
    const slow = deferred<void>();
    const { store } = await started(
      folder_answers([], {
        ensure_day: () => {
          order.push('ensure_day');
          return daily(future);
        },
      }),
    );
    const earlier = store.enqueue(async () => {
      await slow.promise;
      order.push('save');
    });
    const going = store.go(future);
    await vi.advanceTimersByTimeAsync(0);
    expect(order).toEqual([]);
    slow.resolve();
    await Promise.all([earlier, going]);
    expect(order).toEqual(['save', 'ensure_day']);
  });

  it('reports a failed ensure_day and stays where it was', async () => {
    const { store } = await started(folder_answers([], { ensure_day: () => Promise.reject('This note exceeds 32 MB.') }));
    const target = store.target;
    await store.go(future);
    expect(store.toast).toBe('This note exceeds 32 MB.');
    expect([store.selectedDay, store.target]).toEqual(['', target]);
  });

  it.each(['2025-02-29', '1899-12-31', '2025-3-1', 'today'])('ignores %s', async (day) => {
    const { store, page } = await started(folder_answers([]));
    const version = store.version;
    await store.go(day);
    expect(store.version).toBe(version);
    expect(page.native.commands('ensure_day')).toEqual([]);
  });

  it('ignores days without an open folder', async () => {
    const { store, page } = await started(folder_answers([], { open_root: () => null }));
    await store.go(future);
    expect(page.native.commands('ensure_day')).toEqual([]);
    expect(store.cache('draft')).toBe('tm::draft');
  });

  it('opens the one daily file of a day, and offers a choice between several', async () => {
    const docs = [daily(TODAY), note(`Journal/${TODAY}.md`, { daily: '' })];
    const { store } = await started(folder_answers(docs));
    store.openDay(TODAY);
    expect(store.panel).toBe('dayFiles');
    expect(store.target).toBe(TODAY);
    store.setPanel('');
    store.openDay('2025-03-09');
    expect(store.panel).toBe('');
  });
});

describe('tick', () => {
  it('rolls over at local midnight and jumps to the new today', async () => {
    vi.setSystemTime(new Date(2025, 2, 10, 23, 59, 45));
    const { store } = await started(folder_answers([]));
    store.weekDay = '2025-03-08';
    store.focusPeriod = TODAY;
    const jumps = store.jumpNo;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(store.date).toBe('2025-03-11');
    expect([store.weekDay, store.focusPeriod, store.target]).toEqual(['2025-03-11', '2025-03-11', 'today']);
    expect(store.jumpNo).toBe(jumps + 1);
    // Taipei's midnight, not UTC's.
    expect(new Date(2025, 2, 11).toISOString()).toBe('2025-03-10T16:00:00.000Z');
  });

  it('drops a selected future day that the new today has reached', async () => {
    const { store } = await started(folder_answers([daily('2025-03-11', '- 09:00:00 plan\n')]));
    await store.go('2025-03-11');
    expect(store.selectedDay).toBe('2025-03-11');
    vi.setSystemTime(new Date(2025, 2, 11, 8, 0));
    store.tick();
    expect([store.selectedDay, store.futureDays]).toEqual(['', []]);
  });
});

describe('panels and preferences', () => {
  it('toggles a panel, asks the login status for settings and clears the toast for the tag picker', async () => {
    const { store, page } = await started(folder_answers([], { login: () => 1 }));
    store.setPanel('settings', 'display');
    await vi.advanceTimersByTimeAsync(0);
    expect([store.panel, store.settingsTab, store.login]).toEqual(['settings', 'display', 1]);
    store.setPanel('settings');
    expect(store.panel).toBe('');
    store.notify('hello');
    store.setPanel('tagPicker');
    expect(store.toast).toBe('');
    expect(page.native.commands('login')).toEqual([{}]);
  });

  it('reads the login status again when the language changes in the settings', async () => {
    let status = 0;
    const { store, page } = await started(folder_answers([], { login: () => status, set_language: () => null }));
    store.setPanel('settings');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.login).toBe(0);
    status = 1;
    await store.setLanguage('zh-Hant');
    expect(store.login).toBe(1);
    expect(page.native.commands('login')).toEqual([{}, {}]);
  });

  it('stores a preference and sends a new height', async () => {
    const { store, page } = await started(folder_answers([]));
    store.pref('height', 48);
    store.pref('hideCompleted', true);
    expect(page.storage.getItem('height')).toBe('48');
    expect(page.storage.getItem('hideCompleted')).toBe('true');
    expect(page.native.commands('height').at(-1)).toEqual({ value: 48 });
  });

  it('shows its own text when a shortcut cannot be registered', async () => {
    const { store } = await started(folder_answers([], { shortcut: (args) => (args.key ? Promise.reject('Carbon error -9878') : 'Cmd+Alt+Shift+ArrowUp') }));
    await store.setKey('Cmd+KeyK');
    expect(store.toast).toBe('This shortcut is unavailable. Try another.');
    expect(store.key).toBe('Cmd+Alt+Shift+ArrowUp');
  });
});

describe('local storage that is full or refused', () => {
  it.each([
    ['full', () => new FullStorage(), 'Local storage is full.'],
    ['refused', () => new RefusedStorage(), 'Local storage is not available.'],
  ])('when %s, costs at most an error toast', async (_, make, message) => {
    const { store } = await started(folder_answers([]), make());
    expect(store.root).toBe('/notes');
    expect(store.height).toBe(34);
    store.pref('size', 16);
    expect(store.size).toBe(16);
    expect(store.toast).toBe(message);
    await expect(store.setLanguage('zh-Hant')).resolves.toBeUndefined();
    expect(current_language()).toBe('zh-Hant');
  });
});
