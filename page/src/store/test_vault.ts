// An in-memory notes folder behind the fake native side, for tests of the writes: it
// answers read, save, append, create_note and snapshot as the vault does, with revisions
// checked, so a test can change a file "from outside" and see the page's conflict.
import { afterEach, beforeEach, vi } from 'vitest';
import { PageStore } from './page_store';
import {
  folder_answers,
  install_fake_page,
  MemoryStorage,
  snapshot,
  uninstall_fake_page,
  type Answer,
  type FakePage,
} from './test_support';
import type { Doc } from './types';

const DAILY = /^Daily\/\d{4}-\d{2}-\d{2}\.md$/;

export class TestVault {
  files = new Map<string, string>();
  private revs = new Map<string, string>();
  private counter = 0;
  // Failures to answer, by command, once each.
  failures = new Map<string, string[]>();
  // Clock text for appended entries.
  time = '09:30:00';

  constructor(files: Record<string, string> = {}) {
    for (const [path, text] of Object.entries(files)) this.write(path, text);
  }

  write(path: string, text: string): void {
    this.files.set(path, text);
    this.revs.set(path, `rev${++this.counter}`);
  }

  doc(path: string): Doc {
    const text = this.files.get(path)!;
    return {
      path,
      rev: this.revs.get(path)!,
      modified: this.counter,
      tags: [],
      links: [],
      excerpt: '',
      daily: DAILY.test(path) ? text : null,
    };
  }

  docs(): Doc[] {
    return [...this.files.keys()].map((path) => this.doc(path)).reverse();
  }

  fail(command: string, text: string): void {
    this.failures.set(command, [...(this.failures.get(command) ?? []), text]);
  }

  private failure(command: string): void {
    const queued = this.failures.get(command);
    if (queued?.length) throw queued.shift();
  }

  answers(extra: Record<string, Answer> = {}): Record<string, Answer> {
    return folder_answers([], {
      open_root: () => snapshot(this.docs()),
      snapshot: () => snapshot(this.docs()),
      read: ({ path }) => {
        this.failure('read');
        const text = this.files.get(String(path));
        if (text === undefined) throw 'No such file or directory (os error 2)';
        return [text, this.revs.get(String(path))];
      },
      save: ({ path, body, rev }) => {
        this.failure('save');
        const file = String(path);
        if (!this.files.has(file) && rev !== '') throw 'No such file or directory (os error 2)';
        if (this.files.has(file) && this.revs.get(file) !== rev) throw 'This file changed elsewhere. Save a copy or reload the file.';
        this.write(file, String(body));
        return this.doc(file);
      },
      append: ({ day, text }) => {
        this.failure('append');
        const file = `Daily/${day}.md`;
        const before = this.files.get(file) ?? '';
        const lines = String(text).replaceAll('\n', '\n  ');
        this.write(file, `${before}${before && !before.endsWith('\n') ? '\n' : ''}- ${this.time} ${lines}\n`);
        return this.doc(file);
      },
      create_note: ({ name, body, unique }) => {
        this.failure('create_note');
        const base = String(name).includes('/') ? String(name) : `Notes/${name}`;
        let file = `${base}.md`;
        for (let n = 2; this.files.has(file); n++) {
          if (!unique) throw 'A note with this name already exists.';
          file = `${base} ${n}.md`;
        }
        this.write(file, String(body));
        return this.doc(file);
      },
      ...extra,
    });
  }
}

// Fake timers at 2025-03-10 12:00 local time for every test of the file.
export function use_test_clock(): void {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2025, 2, 10, 12, 0, 0));
  });
  afterEach(() => {
    vi.useRealTimers();
    uninstall_fake_page();
  });
}

export function english_storage(): MemoryStorage {
  const storage = new MemoryStorage();
  storage.setItem('language', '"en"');
  return storage;
}

export interface OpenedVault {
  store: PageStore;
  page: FakePage;
  // The tags the store asked to register, call by call.
  registered: string[][];
}

// A started store with the vault's folder open.
export async function open_vault(vault: TestVault, storage = english_storage()): Promise<OpenedVault> {
  const page = install_fake_page(vault.answers(), storage);
  const store = new PageStore();
  const registered: string[][] = [];
  store.registerTags = async (names: readonly string[]) => void registered.push([...names]);
  const run = store.start();
  await vi.advanceTimersByTimeAsync(50);
  await run;
  return { store, page, registered };
}
