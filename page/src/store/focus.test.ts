import { describe, expect, it, vi } from 'vitest';
vi.stubEnv('TZ', 'Asia/Taipei');
import type { Interval } from '../model';
import { PageStore } from './page_store';
import {
  daily,
  english_storage,
  folder_answers,
  FullStorage,
  install_fake_page,
  MemoryStorage,
  note,
  snapshot,
  started,
  uninstall_fake_page,
  use_fake_clock,
  type Answer,
  type FakePage,
} from './test_support';
import type { Doc } from './types';

// Noon of 2025-03-10 in Taipei, on fake timers.
use_fake_clock(new Date(2025, 2, 10, 12, 0, 0));

const minute = 60_000;
const docs = [note('a.md'), note('b.md'), daily('2025-03-10', '- 09:00:00 [[a]]\n')];

// The focus log as the native side keeps it: records are taken once per uid, and a
// switch makes the next writes fail.
interface FocusLog {
  records: Interval[];
  failing: boolean;
  append: Answer;
}

function focus_log(): FocusLog {
  const log: FocusLog = {
    records: [] as Interval[],
    failing: false,
    append: (args) => {
      if (log.failing) return Promise.reject('No space left on device (os error 28)');
      for (const record of args.entries as Interval[]) {
        if (!log.records.some((r) => r.uid === record.uid)) log.records.push(record);
      }
      return null;
    },
  };
  return log;
}

async function focus_page(storage = english_storage(), extra: Record<string, Answer> = {}, files: Doc[] = docs) {
  const log = focus_log();
  const answers = folder_answers(files, { append_focus: log.append, focus_log: () => log.records, refresh_handle: () => null, ...extra });
  const { store, page } = await started(answers, storage);
  return { store, page, log };
}

const stored_tracker = (page: FakePage) => JSON.parse(page.storage.getItem('tm:/notes:focus') ?? 'null');

describe('beginFocus and the focus actions', () => {
  it('starts a focus on the entry a link stands for, saves it and hides the drawer with it', async () => {
    const { store, page } = await focus_page();
    const link = [...store.index.all.values()].find((e) => e.body === '[[a]]')!;
    store.setPanel('search');
    await store.beginFocus(link.id);
    expect(store.panel).toBe('');
    expect(store.concentration.active).toMatchObject({ id: 'a.md', since: Date.now(), elapsed: 0 });
    expect(stored_tracker(page).active.id).toBe('a.md');
    expect(store.hiding).toBe(true);
    expect(page.native.commands('hide').at(-1)).toMatchObject({ handle: false, focus: { title: 'a', elapsed: 0, finished: false } });
  });

  it('writes the records of a pause to the log once, and keeps them in the page’s log', async () => {
    const { store, page, log } = await focus_page();
    await store.beginFocus('a.md');
    await vi.advanceTimersByTimeAsync(10 * minute);
    page.native.emit('focus-control', 'pause');
    await store.idle();
    expect(log.records.map((r) => [r.item, r.end - r.start])).toEqual([['a.md', 10 * minute]]);
    expect(store.concentration.pending).toEqual([]);
    expect(stored_tracker(page).pending).toEqual([]);
    expect(store.focusLog).toEqual(log.records);
    expect(store.focusDisplay).toMatchObject({ since: null, elapsed: 10 * minute });
  });

  it.each([['pause while paused'], ['resume while running'], ['undo without a completion'], ['jump']])(
    'does nothing and saves nothing for %s',
    async (action) => {
      const { store, page } = await focus_page();
      await store.beginFocus('a.md');
      if (action.startsWith('pause')) store.focusAction('pause');
      const before = page.storage.getItem('tm:/notes:focus');
      const version = store.version;
      store.focusAction(action.split(' ')[0]);
      expect(store.version).toBe(version);
      expect(page.storage.getItem('tm:/notes:focus')).toBe(before);
    },
  );

  it('parks a running focus when another entry is focused and resumes it after', async () => {
    const { store } = await focus_page();
    await store.beginFocus('a.md');
    const key = store.concentration.active!.key;
    await vi.advanceTimersByTimeAsync(minute);
    await store.beginFocus('b.md');
    expect(store.concentration.parked['a.md']).toMatchObject({ key, elapsed: minute, since: null });
    await store.beginFocus('a.md');
    expect(store.concentration.active).toMatchObject({ key, elapsed: minute, since: Date.now() });
  });

  it('undoes a finish within 4.5 s under the same key, running on; later undo does nothing', async () => {
    const { store, log, page } = await focus_page();
    await store.beginFocus('a.md');
    const key = store.concentration.active!.key;
    await vi.advanceTimersByTimeAsync(5 * minute);
    store.focusAction('finish');
    expect(store.concentration.active).toBeNull();
    expect(store.focusDisplay).toMatchObject({ finished: true, elapsed: 5 * minute });
    await vi.advanceTimersByTimeAsync(4000);
    store.focusAction('undo');
    expect(store.completed).toBeNull();
    expect(store.concentration.active).toMatchObject({ key, since: Date.now(), elapsed: 5 * minute });
    expect(log.records).toHaveLength(1);

    store.focusAction('finish');
    const handles = page.native.commands('refresh_handle').length;
    await vi.advanceTimersByTimeAsync(4500);
    expect(store.completed).toBeNull();
    expect(page.native.commands('refresh_handle').length).toBe(handles + 1);
    store.focusAction('undo');
    expect(store.concentration.active).toBeNull();
    expect(new Set(log.records.map((r) => r.session))).toEqual(new Set([key]));
  });

  it('undo of a paused finish leaves the focus paused', async () => {
    const { store } = await focus_page();
    await store.beginFocus('a.md');
    store.focusAction('pause');
    store.focusAction('finish');
    store.focusAction('undo');
    expect(store.concentration.active?.since).toBeNull();
  });
});

describe('pending records', () => {
  it('stay pending through a failed write and a reload, and reach the log once', async () => {
    const storage = english_storage();
    const { store, log } = await focus_page(storage);
    await store.beginFocus('a.md');
    await vi.advanceTimersByTimeAsync(3 * minute);
    log.failing = true;
    store.focusAction('pause');
    await store.idle();
    expect(store.focusError).toBe('紀錄暫存於本機，點此重試寫入');
    expect(store.toast).toBe('No space left on device (os error 28)');
    expect(store.concentration.pending).toHaveLength(1);
    expect(JSON.parse(storage.getItem('tm:/notes:focus')!).pending).toHaveLength(1);

    // A reload: a new page on the same storage.
    uninstall_fake_page();
    log.failing = false;
    const again = await focus_page(storage, { append_focus: log.append, focus_log: () => log.records });
    await again.store.idle();
    expect(again.store.concentration.pending).toEqual([]);
    expect(log.records).toHaveLength(1);
    // Starting the same focus again resumes it; resuming and pausing adds a record of its own.
    await again.store.beginFocus('a.md');
    await again.store.beginFocus('a.md');
    await vi.advanceTimersByTimeAsync(minute);
    again.store.focusAction('pause');
    await again.store.idle();
    expect(log.records.map((r) => r.end - r.start)).toEqual([3 * minute, minute]);
    expect(again.store.focusError).toBe('');
  });

  it('sends records again after a write whose removal could not be stored, and the log keeps one', async () => {
    const storage = new FullStorage();
    storage.items.set('language', '"en"');
    const { store, log } = await focus_page(storage);
    await store.beginFocus('a.md');
    await vi.advanceTimersByTimeAsync(minute);
    store.focusAction('pause');
    await store.idle();
    expect(store.toast).toBe('Local storage is full.');
    expect(log.records).toHaveLength(1);
    store.retryFocus();
    await store.idle();
    expect(log.records).toHaveLength(1);
  });

  it('keeps records that arrive while a write is in flight for the next write', async () => {
    const { store, log } = await focus_page();
    await store.beginFocus('a.md');
    await vi.advanceTimersByTimeAsync(minute);
    store.focusAction('pause');
    store.focusAction('resume');
    await vi.advanceTimersByTimeAsync(minute);
    store.focusAction('pause');
    await store.idle();
    expect(log.records).toHaveLength(2);
    expect(store.concentration.pending).toEqual([]);
  });
});

describe('the day rollover and vanished entries', () => {
  it('cuts a focus running across midnight there and runs on', async () => {
    vi.setSystemTime(new Date(2025, 2, 10, 23, 50));
    const { store, log } = await focus_page();
    await store.beginFocus('a.md');
    const start = Date.now();
    await vi.advanceTimersByTimeAsync(10 * minute + 15_000);
    const midnight = new Date(2025, 2, 11).getTime();
    expect(store.date).toBe('2025-03-11');
    expect(log.records.map((r) => [r.day, r.start, r.end])).toEqual([['2025-03-10', start, midnight]]);
    expect(store.concentration.active).toMatchObject({ since: midnight, elapsed: midnight - start });
  });

  it('forgets a focus whose entry is gone, keeping its time, and shows no handle focus', async () => {
    let files = docs;
    const { store, log } = await focus_page(english_storage(), { snapshot: () => snapshot(files) });
    await store.beginFocus('a.md');
    await vi.advanceTimersByTimeAsync(2 * minute);
    files = docs.filter((d) => d.path !== 'a.md');
    await store.refresh();
    await store.idle();
    expect(store.focusDisplay).toBeNull();
    expect(store.concentration.active).toBeNull();
    expect(log.records.map((r) => r.item)).toEqual(['a.md']);
  });

  it('cuts the handle title at 180 characters', async () => {
    const title = '字'.repeat(170) + '😀'.repeat(20);
    const { store } = await focus_page(english_storage(), {}, [note(`${title}.md`)]);
    await store.beginFocus(`${title}.md`);
    expect(Array.from(store.focusDisplay!.title)).toHaveLength(180);
    expect(store.focusDisplay!.title.endsWith('😀')).toBe(true);
  });
});

describe('folders and the log', () => {
  it('pauses a running focus before another folder opens, and lets it run on when the choice is cancelled', async () => {
    const order: string[] = [];
    const log = focus_log();
    const { store } = await focus_page(english_storage(), {
      append_focus: (args) => {
        order.push('append_focus');
        return log.append(args);
      },
      open_root: (args) => {
        order.push('open_root');
        return args.mode === 'last' ? snapshot(docs) : null;
      },
    });
    await store.beginFocus('a.md');
    await vi.advanceTimersByTimeAsync(minute);
    order.length = 0;
    await store.openRoot('choose');
    expect(order).toEqual(['append_focus', 'open_root']);
    expect(store.concentration.active?.since).toBe(Date.now());
  });

  it('restores the folder’s stored tracker without deleted entries, and writes its pending records', async () => {
    const storage = english_storage();
    const record: Interval = { uid: 'k/1', session: 'k', day: '2025-03-09', item: 'gone.md', title: 'G', tags: [], start: 1, end: 2 };
    storage.setItem('tm:/notes:focus', JSON.stringify({ active: { id: 'gone.md', title: 'G', tags: [], elapsed: 5, since: null, key: 'k' }, parked: { 'b.md': 7 }, pending: [record] }));
    const { store, log } = await focus_page(storage);
    await store.idle();
    expect(store.concentration.active).toBeNull();
    expect(store.concentration.parked['b.md']).toMatchObject({ elapsed: 7, since: null });
    expect(log.records).toEqual([record]);
  });

  it.each(['"false"', '[1,2]', '{"active":"x","pending":{"0":1}}'])('reads a stored tracker of %s as empty', async (text) => {
    const storage = english_storage();
    storage.setItem('tm:/notes:focus', text);
    const { store } = await focus_page(storage);
    expect(store.concentration).toEqual({ active: null, parked: {}, pending: [] });
  });

  it('re-reads the log 350 ms after the last change event, and offers a retry when the read fails', async () => {
    let fail = false;
    const { store, page, log } = await focus_page(english_storage(), {
      focus_log: () => (fail ? Promise.reject('Permission denied (os error 13)') : log.records),
    });
    const reads = () => page.native.commands('focus_log').length;
    const before = reads();
    page.native.emit('focus-log-change');
    await vi.advanceTimersByTimeAsync(300);
    page.native.emit('focus-log-change');
    await vi.advanceTimersByTimeAsync(349);
    expect(reads()).toBe(before);
    fail = true;
    await vi.advanceTimersByTimeAsync(1);
    expect(reads()).toBe(before + 1);
    expect(store.focusError).toBe('專注紀錄讀取失敗，點此重試');
    fail = false;
    store.retryFocus();
    await store.idle();
    expect(store.focusError).toBe('');
  });

  it('refreshes the handle only while the drawer is hidden, and reports a refusal', async () => {
    const { store, page } = await focus_page(english_storage(), { refresh_handle: () => Promise.reject('window gone') });
    store.refreshHandle();
    expect(page.native.commands('refresh_handle')).toEqual([]);
    await store.beginFocus('a.md');
    store.focusAction('pause');
    await vi.advanceTimersByTimeAsync(0);
    expect(page.native.commands('refresh_handle').at(-1)).toMatchObject({ handle: false, focus: { since: null } });
    expect(store.toast).toBe('window gone');
  });
});

describe('stored preferences', () => {
  it.each([
    ['height', '500', 34],
    ['height', '"50"', 34],
    ['height', '50', 50],
    ['size', '1e9', 14],
    ['size', '12', 12],
    ['sticky', '"false"', false],
    ['hoverPreview', 'false', false],
  ])('%s stored as %s reads as %s', (name, text, value) => {
    const storage = new MemoryStorage();
    storage.setItem(name, text);
    install_fake_page({}, storage);
    expect((new PageStore() as unknown as Record<string, unknown>)[name]).toBe(value);
  });
});
