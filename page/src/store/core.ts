// What every concern of the store stands on: change notification, toasts, the notes
// commands called for the open folder, local storage with its error toast, and the write
// queue. Every change ends in `changed`, which bumps `version` and makes the root view
// render the page again. The store is the only caller of the notes commands (through
// `call`, which adds the open folder) and runs every write to the notes folder through
// the queue, because the native side answers calls in no particular order.
import { invoke } from '../bridge';
import { translate } from '../i18n/messages';
import { error_text } from './error_text';
import { WriteQueue } from './queue';
import { write_stored } from '../storage';
import { empty_snapshot, type Doc, type Snapshot } from './types';

// The commands that act on the open folder and so carry `root`.
export type NotesCommand =
  | 'read'
  | 'save'
  | 'append'
  | 'ensure_day'
  | 'create_note'
  | 'search'
  | 'snapshot'
  | 'focus_log'
  | 'append_focus'
  | 'settings'
  | 'reveal';

export const toast_ms = 3200;
export const error_toast_ms = 6000;
export const warning_toast_ms = 8000;

export type Timer = ReturnType<typeof setTimeout>;

export class StoreCore {
  version = 0;
  private listeners = new Set<() => void>();

  // The open folder's snapshot, as the native side last answered it.
  data: Snapshot = empty_snapshot();

  toast = '';
  private toastTimer: Timer | undefined;
  private toastMs = toast_ms;
  private toastHeld = false;

  private writes = new WriteQueue();

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }

  get root(): string {
    return this.data.root;
  }

  get docs(): Doc[] {
    return this.data.docs;
  }

  notify(text: string, ms = toast_ms): void {
    clearTimeout(this.toastTimer);
    this.toastTimer = undefined;
    this.toast = text;
    this.toastMs = ms;
    if (!this.toastHeld) this.timeToast();
    this.changed();
  }

  // While a dialog or menu is open the toast waits unseen (it would cover the dialog);
  // once the last one closes it shows for its whole time.
  holdToast(held: boolean): void {
    if (held === this.toastHeld) return;
    this.toastHeld = held;
    clearTimeout(this.toastTimer);
    this.toastTimer = undefined;
    if (!held && this.toast) this.timeToast();
  }

  private timeToast(): void {
    this.toastTimer = setTimeout(() => {
      this.toastTimer = undefined;
      this.toast = '';
      this.changed();
    }, this.toastMs);
  }

  report(error: unknown): void {
    this.notify(error_text(error), error_toast_ms);
  }

  clearToast(): void {
    clearTimeout(this.toastTimer);
    this.toastTimer = undefined;
    this.toast = '';
  }

  call<T = unknown>(command: NotesCommand, args: object = {}): Promise<T> {
    return invoke<T>(command, { root: this.root, ...args });
  }

  cache(name: string): string {
    return `tm:${this.root}:${name}`;
  }

  // Storage that is full or refused costs the user an error toast, nothing more. The
  // browser's own text of the failure is English only: the page says it in its words.
  writeStored(key: string, value: unknown): boolean {
    const written = write_stored(key, value);
    if (!written.ok) this.report(translate(written.full ? '本機儲存空間已滿' : '無法使用本機儲存空間'));
    return written.ok;
  }

  enqueue<T>(job: () => T | Promise<T>): Promise<T> {
    return this.writes.enqueue(job);
  }

  // Settles once every write queued so far has settled.
  idle(): Promise<void> {
    return this.writes.idle();
  }
}

// The whole store as its concerns see it. Each concern module is one class holding that
// concern's state and members, and adds itself here (`declare module './core'`), so that
// a concern calls another's members through `this` without importing it; page_store.ts
// joins them all into the one object the views use.
export interface Store extends StoreCore {}

// A getter cannot declare its `this`: one that needs another concern's state reaches the
// whole store through this.
export function whole_store(concern: object): Store {
  return concern as Store;
}

// Waits for a running operation without caring how it ended.
export async function settled(running: Promise<unknown> | undefined): Promise<void> {
  try {
    await running;
  } catch {
    // Its own caller reports it.
  }
}
