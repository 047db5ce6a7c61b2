import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
vi.stubEnv('TZ', 'Asia/Taipei');
import { during_native_dialog } from './native_dialog';
import { plan_slide, read_preference, translation_y } from './drawer';
import { PageStore } from './page_store';
import {
  daily,
  deferred,
  folder_answers,
  install_fake_page,
  MemoryStorage,
  uninstall_fake_page,
  type Answer,
  type FakePage,
} from './test_support';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 2, 10, 12, 0, 0));
});

afterEach(() => {
  vi.useRealTimers();
  uninstall_fake_page();
});

// The page's main element as the slide sees it: a height, a computed transform that
// the test moves, and animations that end on the timers.
class FakeMain {
  offsetHeight = 300;
  transform = 'none';
  opacity = '1';
  animations: Array<{ keyframes: Keyframe[]; duration: number; easing: string; cancelled: boolean }> = [];
  animate(keyframes: Keyframe[], options: KeyframeAnimationOptions) {
    const record = { keyframes, duration: Number(options.duration), easing: String(options.easing), cancelled: false };
    this.animations.push(record);
    const done = deferred<void>();
    setTimeout(() => done.resolve(), record.duration);
    return { finished: done.promise, cancel: () => (record.cancelled = true) };
  }
}

async function started(answers: Record<string, Answer>, storage = new MemoryStorage(), reduced = false) {
  storage.setItem('language', '"en"');
  const page = install_fake_page(answers, storage);
  const main = new FakeMain();
  (page.document as unknown as { querySelector: (s: string) => unknown }).querySelector = (selector: string) =>
    selector === 'main' ? main : null;
  vi.stubGlobal('getComputedStyle', () => ({ transform: main.transform, opacity: main.opacity }));
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: reduced && query.includes('reduced-motion') }));
  const store = new PageStore();
  const run = store.start();
  await vi.advanceTimersByTimeAsync(50);
  await run;
  await vi.advanceTimersByTimeAsync(300);
  main.animations = [];
  return { store, page, main };
}

const leaving = (page: FakePage) => page.document.body.classList.contains('leaving');

describe('dismiss', () => {
  it('saves, slides out for 151 ms, then asks to hide with the handle wish', async () => {
    const { store, page, main } = await started(folder_answers([]));
    store.bottomHandle = true;
    const hiding = store.dismiss();
    await vi.advanceTimersByTimeAsync(0);
    expect(leaving(page)).toBe(true);
    expect(main.animations[0]).toMatchObject({ duration: 151, easing: 'cubic-bezier(.48,.02,.82,.58)' });
    expect(main.animations[0].keyframes.at(-1)).toEqual({ transform: 'translateY(310px)', opacity: 0 });
    expect(main.animations[0].keyframes[1]).toEqual({ opacity: 0.94, offset: 0.55 });
    expect(page.native.commands('hide')).toEqual([]);
    await vi.advanceTimersByTimeAsync(151);
    await hiding;
    expect(page.native.commands('hide')).toEqual([{ handle: true, focus: null }]);
    expect(store.hiding).toBe(true);
  });

  it('turns back from where the page is when the shortcut comes again during the slide', async () => {
    const { store, page, main } = await started(folder_answers([]));
    page.native.emit('toggle-visible');
    await vi.advanceTimersByTimeAsync(60);
    main.transform = 'matrix(1, 0, 0, 1, 0, 77.5)';
    page.native.emit('toggle-visible');
    await vi.advanceTimersByTimeAsync(400);
    expect(store.hiding).toBe(false);
    expect(leaving(page)).toBe(false);
    expect(page.native.commands('hide')).toEqual([]);
    const back = main.animations[1];
    expect(main.animations[0].cancelled).toBe(true);
    expect(back.duration).toBeCloseTo(218 * Math.sqrt(77.5 / 310), 6);
    expect(back.keyframes).toEqual([
      { transform: 'matrix(1, 0, 0, 1, 0, 77.5)', opacity: '1' },
      { transform: 'translateY(0px)', opacity: 1 },
    ]);
  });

  it('keeps the drawer when the open note cannot be saved', async () => {
    const { store, page, main } = await started(folder_answers([]));
    store.session = { error: 'conflict' } as PageStore['session'];
    await store.dismiss();
    expect(store.hiding).toBe(false);
    expect(leaving(page)).toBe(false);
    expect(main.animations).toEqual([]);
    expect(page.native.commands('hide')).toEqual([]);
  });

  it('slides back and shows the error when hide fails', async () => {
    const { store, page, main } = await started(folder_answers([], { hide: () => Promise.reject('Window gone') }));
    const hiding = store.dismiss();
    await vi.advanceTimersByTimeAsync(100);
    main.transform = 'matrix(1, 0, 0, 1, 0, 310)';
    await vi.advanceTimersByTimeAsync(51);
    await hiding;
    await vi.advanceTimersByTimeAsync(300);
    expect(store.hiding).toBe(false);
    expect(leaving(page)).toBe(false);
    expect(main.animations.at(-1)?.keyframes.at(-1)).toEqual({ transform: 'translateY(0px)', opacity: 1 });
    expect(store.toast).toBe('Window gone');
  });

  it('quits after the queue is empty and the focus interval is written', async () => {
    const { store, page } = await started(folder_answers([], { append_focus: () => null, quit: () => null }));
    const write = deferred<void>();
    void store.enqueue(() => write.promise);
    store.pauseBeforeLeaving = () => void store.enqueue(() => store.call('append_focus', { entries: [] }));
    store.handlePageKeys(key('KeyQ', { ctrlKey: true }));
    await vi.advanceTimersByTimeAsync(10);
    expect(page.native.commands('quit')).toEqual([]);
    write.resolve();
    await vi.advanceTimersByTimeAsync(10);
    const order = page.native.log.filter((line) => /^invoke (append_focus|quit|hide)/.test(line));
    expect(order).toEqual(['invoke append_focus', 'invoke quit']);
    expect(page.native.commands('quit')).toEqual([{ restart: false }]);
  });

  it('Ctrl+Q pauses a running focus, writes its interval, then quits', async () => {
    const day = daily('2025-03-10', '- 09:00:00 Write the report #work\n');
    const { store, page } = await started(
      folder_answers([day], { append_focus: () => null, quit: () => null, refresh_handle: () => null }),
    );
    const id = store.index.days.get('2025-03-10')![0].id;
    const begun = store.beginFocus(id);
    await vi.advanceTimersByTimeAsync(500);
    await begun;
    await vi.advanceTimersByTimeAsync(10 * 60 * 1000 - 500);
    store.handlePageKeys(key('KeyQ', { ctrlKey: true }));
    await vi.advanceTimersByTimeAsync(50);
    const order = page.native.log.filter((line) => /^invoke (append_focus|quit)/.test(line));
    expect(order).toEqual(['invoke append_focus', 'invoke quit']);
    const [written] = page.native.commands('append_focus');
    const entries = written.entries as Array<{ item: string; start: number; end: number }>;
    expect(entries).toHaveLength(1);
    expect(entries[0]).toMatchObject({ item: id, end: entries[0].start + 10 * 60 * 1000 });
  });

  it('switches at once with reduced motion', async () => {
    const { store, page, main } = await started(folder_answers([]), new MemoryStorage(), true);
    await store.dismiss();
    expect(leaving(page)).toBe(true);
    expect(main.animations).toEqual([]);
    expect(page.native.commands('hide')).toHaveLength(1);
    page.native.emit('summon');
    expect(leaving(page)).toBe(false);
  });
});

describe('blur hiding', () => {
  it.each<[string, (store: PageStore) => void, number]>([
    ['hides after 180 ms', () => {}, 1],
    ['not with a panel open', (store) => (store.panel = 'search'), 0],
    ['not while the folder dialog is open', (store) => (store.choosing = true), 0],
    ['not while the note is in conflict', (store) => (store.session = { error: 'x' } as PageStore['session']), 0],
    ['not while loading', (store) => (store.loading = true), 0],
    ['not while a save or package dialog of ours is open', () => void during_native_dialog(() => new Promise(() => {})), 0],
    ['not when the dialog opens during the wait', () => {}, -1],
  ])('%s', async (_, arrange, hides) => {
    const { store, page } = await started(folder_answers([]), new MemoryStorage(), true);
    arrange(store);
    page.document.focused = false;
    page.window.dispatchEvent(new Event('blur'));
    if (hides < 0) store.choosing = true;
    await vi.advanceTimersByTimeAsync(179);
    expect(page.native.commands('hide')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(page.native.commands('hide')).toHaveLength(Math.max(0, hides));
  });

  it('not when the drawer is summoned during the wait', async () => {
    const { page } = await started(folder_answers([]), new MemoryStorage(), true);
    page.document.focused = false;
    page.window.dispatchEvent(new Event('blur'));
    page.native.emit('summon');
    await vi.advanceTimersByTimeAsync(3000);
    expect(page.native.commands('hide')).toHaveLength(0);
  });
});

function key(code: string, extra: Partial<KeyboardEvent> = {}) {
  const event = {
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    isComposing: false,
    keyCode: 0,
    defaultPrevented: false,
    target: null,
    taken: false,
    preventDefault() {
      this.defaultPrevented = true;
      this.taken = true;
    },
    stopPropagation() {},
    ...extra,
  };
  return event as unknown as KeyboardEvent & { taken: boolean };
}

describe('handle_page_keys', () => {
  it.each([
    ['KeyO', 'switch'],
    ['KeyP', 'commands'],
    ['KeyF', 'search'],
    ['Slash', 'help'],
    ['Comma', 'settings'],
  ])('Ctrl+%s opens and closes the panel %s', async (code, panel) => {
    const { store } = await started(folder_answers([]));
    const first = key(code, { ctrlKey: true, shiftKey: true });
    store.handlePageKeys(first);
    expect([store.panel, first.taken]).toEqual([panel, true]);
    store.handlePageKeys(key(code, { ctrlKey: true }));
    expect(store.panel).toBe('');
  });

  it('changes modes, saves, focuses the capture field and leaves other keys alone', async () => {
    const { store } = await started(folder_answers([]));
    store.handlePageKeys(key('Digit2', { ctrlKey: true }));
    await vi.advanceTimersByTimeAsync(0);
    expect(store.mode).toBe('tags');
    const flush = vi.spyOn(store, 'flush');
    store.handlePageKeys(key('KeyS', { ctrlKey: true }));
    expect(flush).toHaveBeenCalledTimes(1);
    const plain = key('KeyO');
    store.handlePageKeys(plain);
    expect([store.panel, plain.taken]).toEqual(['', false]);
    const other = key('KeyK', { ctrlKey: true });
    store.handlePageKeys(other);
    expect(other.taken).toBe(false);
  });

  it.each<[string, Partial<KeyboardEvent>]>([
    ['during a composition', { isComposing: true }],
    ['for the composition key code', { keyCode: 229 }],
    ['when another handler took it', { defaultPrevented: true }],
    ['in a password field', { target: { tagName: 'INPUT', type: 'password' } as unknown as EventTarget }],
  ])('ignores keys %s', async (_, extra) => {
    const { store } = await started(folder_answers([]));
    store.handlePageKeys(key('KeyO', { ctrlKey: true, ...extra }));
    expect(store.panel).toBe('');
  });

  it('ignores every key while a blocking dialog is open, and Ctrl+Q works without a folder', async () => {
    const { store, page } = await started(folder_answers([], { open_root: () => null, quit: () => null }));
    const doc = page.document as unknown as { querySelector: (s: string) => unknown };
    const plain = doc.querySelector;
    doc.querySelector = (selector) => (selector.includes('dialog.onboarding[open]') ? {} : plain(selector));
    store.handlePageKeys(key('KeyQ', { ctrlKey: true }));
    await vi.advanceTimersByTimeAsync(10);
    expect(page.native.commands('quit')).toEqual([]);
    doc.querySelector = plain;
    store.handlePageKeys(key('KeyO', { ctrlKey: true }));
    expect(store.panel).toBe('');
    store.handlePageKeys(key('KeyQ', { ctrlKey: true }));
    await vi.advanceTimersByTimeAsync(10);
    expect(page.native.commands('quit')).toEqual([{ restart: false }]);
  });
});

describe('slide plan', () => {
  it('reads the vertical translation of computed transforms', () => {
    expect(translation_y('none')).toBe(0);
    expect(translation_y('matrix(1, 0, 0, 1, 0, 42.5)')).toBe(42.5);
    expect(translation_y('matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 12, 0, 1)')).toBe(12);
  });

  it('adds the middle frame only to a long slide that is no reversal, and skips a finished one', () => {
    const shown = { transform: 'matrix(1, 0, 0, 1, 0, 310)', opacity: '0' };
    expect(plan_slide(true, false, 300, shown)?.keyframes).toEqual([
      { transform: 'matrix(1, 0, 0, 1, 0, 310)', opacity: '0' },
      { opacity: 1, offset: 0.5 },
      { transform: 'translateY(0px)', opacity: 1 },
    ]);
    expect(plan_slide(true, false, 300, shown)?.duration).toBe(218);
    expect(plan_slide(true, false, 300, { transform: 'matrix(1, 0, 0, 1, 0, 100)', opacity: '1' })?.keyframes).toHaveLength(2);
    expect(plan_slide(true, false, 300, { transform: 'matrix(1, 0, 0, 1, 0, 1)', opacity: '1' })).toBeNull();
  });
});

describe('read_preference', () => {
  it.each<[string, string | null, unknown]>([
    ['height', '50', 50],
    ['height', '61', 34],
    ['height', '23', 34],
    ['height', '"50"', 34],
    ['height', 'not json', 34],
    ['size', '20', 20],
    ['size', '11.5', 14],
    ['size', 'null', 14],
    ['sticky', 'true', true],
    ['sticky', '1', false],
    ['hoverPreview', null, true],
  ])('%s stored as %s reads %s', (name, stored, value) => {
    const storage = new MemoryStorage();
    if (stored !== null) storage.setItem(name, stored);
    install_fake_page({}, storage);
    expect(read_preference(name as 'height')).toBe(value);
  });

  it('sends a stored height of 50 at start', async () => {
    const storage = new MemoryStorage();
    storage.setItem('height', '50');
    const { page } = await started(folder_answers([]), storage);
    expect(page.native.commands('height')[0]).toEqual({ value: 50 });
  });
});
