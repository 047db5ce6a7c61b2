// An in-memory native side and browser for the store's tests: commands answer from a
// table, events are delivered by `emit`, and one log records the order in which
// listeners became registered and commands were sent.
import { afterEach, beforeEach, vi } from 'vitest';
import { setPageInterface, type PageInterface } from '../bridge';
import { PageStore } from './page_store';
import type { Doc, Snapshot } from './types';

export type Answer = (args: Record<string, unknown>) => unknown;

export class FakeNative implements PageInterface {
  log: string[] = [];
  calls: Array<[string, Record<string, unknown>]> = [];
  private handlers = new Map<string, Set<(payload: unknown) => void>>();

  constructor(public answers: Record<string, Answer> = {}) {}

  invoke(cmd: string, args: object): Promise<unknown> {
    const record = args as Record<string, unknown>;
    this.log.push(`invoke ${cmd}`);
    this.calls.push([cmd, record]);
    const answer = this.answers[cmd];
    if (!answer) return Promise.reject(`Command ${cmd} not found`);
    try {
      return Promise.resolve(answer(record));
    } catch (failure) {
      return Promise.reject(failure);
    }
  }

  // Registration takes a moment, as it does in the shell.
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    return new Promise((resolve) => {
      setTimeout(() => {
        const set = this.handlers.get(event) ?? new Set();
        this.handlers.set(event, set);
        set.add(handler);
        this.log.push(`listen ${event}`);
        resolve(() => set.delete(handler));
      }, 5);
    });
  }

  emit(event: string, payload?: unknown): void {
    this.handlers.get(event)?.forEach((handler) => handler(payload));
  }

  commands(name: string): Array<Record<string, unknown>> {
    return this.calls.filter(([cmd]) => cmd === name).map(([, args]) => args);
  }
}

export class MemoryStorage implements Storage {
  items = new Map<string, string>();
  get length(): number {
    return this.items.size;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  clear(): void {
    this.items.clear();
  }
}

// Storage that is full: reads work, every write is refused.
export class FullStorage extends MemoryStorage {
  override setItem(): void {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  }
}

// Storage that the browser refuses outright.
export class RefusedStorage extends MemoryStorage {
  override getItem(): string | null {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  }
  override setItem(): void {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  }
  override key(): string | null {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  }
}

// The body's classes, which the drawer's slide reads and sets.
export class FakeClassList {
  names = new Set<string>();
  contains(name: string): boolean {
    return this.names.has(name);
  }
  add(name: string): void {
    this.names.add(name);
  }
  remove(name: string): void {
    this.names.delete(name);
  }
  toggle(name: string, force?: boolean): boolean {
    const on = force ?? !this.names.has(name);
    if (on) this.names.add(name);
    else this.names.delete(name);
    return on;
  }
}

export interface FakePage {
  native: FakeNative;
  storage: MemoryStorage;
  window: EventTarget;
  document: { focused: boolean; documentElement: { lang: string }; body: { classList: FakeClassList } };
}

// Puts a fake native side, storage, window and document in place of the browser's.
export function install_fake_page(
  answers: Record<string, Answer> = {},
  storage: MemoryStorage = new MemoryStorage(),
  language = 'en-US',
): FakePage {
  const native = new FakeNative(answers);
  setPageInterface(native);
  const window = new EventTarget();
  const document = {
    focused: true,
    documentElement: { lang: '' },
    hidden: false,
    body: { classList: new FakeClassList() },
    activeElement: null,
    querySelector: () => null,
    querySelectorAll: () => [],
    hasFocus() {
      return this.focused;
    },
  };
  vi.stubGlobal('localStorage', storage);
  vi.stubGlobal('window', window);
  vi.stubGlobal('document', document);
  vi.stubGlobal('navigator', { language });
  vi.stubGlobal('requestAnimationFrame', (callback: () => void) => setTimeout(callback, 16));
  return { native, storage, window, document };
}

export function uninstall_fake_page(): void {
  setPageInterface(undefined);
  vi.unstubAllGlobals();
}

export function note(path: string, extra: Partial<Doc> = {}): Doc {
  return { path, rev: 'r1', modified: 1, tags: [], links: [], excerpt: '', daily: null, ...extra };
}

export function daily(day: string, text = '', extra: Partial<Doc> = {}): Doc {
  return note(`Daily/${day}.md`, { daily: text, ...extra });
}

export function snapshot(docs: Doc[], extra: Partial<Snapshot> = {}): Snapshot {
  return { root: '/notes', docs, skipped: 0, ...extra };
}

// Answers for a native side with the folder "/notes" open and everything registered.
export function folder_answers(docs: Doc[], extra: Record<string, Answer> = {}): Record<string, Answer> {
  return {
    set_language: () => null,
    height: () => null,
    shortcut: () => 'Cmd+Alt+Shift+ArrowUp',
    down_registered: () => true,
    open_root: () => snapshot(docs),
    settings: () => '{}',
    snapshot: () => snapshot(docs),
    focus_log: () => [],
    login: () => 0,
    hide: () => null,
    ...extra,
  };
}

// A promise with its resolve and reject in hand, for answers the test releases itself.
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export function english_storage(): MemoryStorage {
  const storage = new MemoryStorage();
  storage.setItem('language', '"en"');
  return storage;
}

// A store that has started on the fake page (fake timers), English unless the storage
// says otherwise.
export async function started(
  answers: Record<string, Answer>,
  storage: MemoryStorage = english_storage(),
): Promise<{ store: PageStore; page: FakePage }> {
  const page = install_fake_page(answers, storage);
  const store = new PageStore();
  const run = store.start();
  await vi.advanceTimersByTimeAsync(50);
  await run;
  return { store, page };
}

// Fake timers from `at` for every test of the file, and the browser put back after each.
export function use_fake_clock(at: Date): void {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(at);
  });
  afterEach(() => {
    vi.useRealTimers();
    uninstall_fake_page();
  });
}
