// The store's members for the focus tracker: starting, pausing, finishing and undoing a
// focus, keeping the tracker in local storage, writing its pending records to the focus
// log and reading the log back, and the status the bottom handle shows. A record leaves
// the pending list only once the native side has taken it; the native side skips a
// record whose uid its log already holds, so sending one again never logs it twice.
import {
  is_interval,
  resolve_link_entry,
  restore_focus_tracker,
  start_focus,
  stop_focus_clock,
  type FocusSession,
  type FocusTracker,
} from '../model';
import { invoke } from '../bridge';
import { indexed_entry } from './note_model';
import { read_stored } from './storage';
import type { PageStore } from './page_store';
import type { Focus } from './types';

// How long a finished focus can be undone.
export const completion_ms = 4500;
// The handle shows this much of the title.
const handle_title_length = 180;

export const focus_write_failed = '紀錄暫存於本機，點此重試寫入';
export const focus_read_failed = '專注紀錄讀取失敗，點此重試';

export type FocusAction = 'pause' | 'resume' | 'finish' | 'undo';

export interface Completion {
  session: FocusSession;
  // Whether it ran when it was finished (undo lets it run on).
  resume: boolean;
}

export function restore_focus(store: PageStore): FocusTracker {
  return restore_focus_tracker(read_stored<unknown>(store.cache('focus'), null), store.index);
}

function cut_title(title: string): string {
  if (title.length <= handle_title_length) return title;
  return Array.from(title).slice(0, handle_title_length).join('');
}

// What the handle shows: the active or just finished session, with its entry's title of now.
export function focus_display(store: PageStore): (FocusSession & Focus) | null {
  const completed = store.completed;
  const session = completed?.session ?? store.concentration.active;
  if (!session) return null;
  const entry = indexed_entry(store.index, session.id);
  if (!entry) return null;
  return { ...session, title: cut_title(entry.title), finished: completed !== null };
}

export async function begin_focus(store: PageStore, id: string): Promise<void> {
  store.panel = '';
  store.changed();
  if (!(await store.flush())) return;
  const entry = indexed_entry(store.index, id);
  if (!entry) return;
  store.clearCompletion();
  start_focus(store.concentration, resolve_link_entry(store.index, entry));
  store.saveFocus();
  await store.dismiss();
}

// Applies one action of the focus pill, the entry menu or the handle's buttons; an
// action that does not fit the state does nothing and saves nothing.
export function focus_action(store: PageStore, action: unknown): void {
  const tracker = store.concentration;
  const active = tracker.active;
  const now = Date.now();
  if (action === 'undo' && store.completed) {
    const { session, resume } = store.completed;
    store.clearCompletion();
    tracker.active = { ...session, since: resume ? now : null };
  } else if (action === 'finish' && active) {
    const resume = active.since !== null;
    stop_focus_clock(tracker, now);
    store.clearCompletion();
    store.completed = { session: tracker.active!, resume };
    tracker.active = null;
    store.completionTimer = setTimeout(() => {
      store.completionTimer = undefined;
      store.completed = null;
      store.refreshHandle();
      store.changed();
    }, completion_ms);
  } else if (action === 'pause' && active && active.since !== null) {
    stop_focus_clock(tracker, now);
  } else if (action === 'resume' && active && active.since === null) {
    const entry = indexed_entry(store.index, active.id);
    if (entry) start_focus(tracker, entry, now);
  } else {
    return;
  }
  store.saveFocus();
}

export function clear_completion(store: PageStore): void {
  clearTimeout(store.completionTimer);
  store.completionTimer = undefined;
  store.completed = null;
}

// A focus running since before `midnight` is cut there and runs on from it.
export function split_focus_at_midnight(store: PageStore, midnight: number): void {
  const tracker = store.concentration;
  const active = tracker.active;
  if (!active || active.since === null || active.since >= midnight) return;
  stop_focus_clock(tracker, midnight);
  tracker.active = { ...tracker.active!, since: midnight };
  store.saveFocus();
}

// The focused entry left the index: its time so far is kept, the focus is forgotten.
export function drop_vanished_focus(store: PageStore): void {
  stop_focus_clock(store.concentration);
  store.concentration.active = null;
  store.clearCompletion();
  store.saveFocus();
}

// A refused local storage costs a toast; the pending records stay in memory and are
// stored again with the next save.
export function save_focus(store: PageStore): void {
  store.writeStored(store.cache('focus'), store.concentration);
  store.writeFocus();
  store.refreshHandle();
  store.changed();
}

export function write_focus(store: PageStore): void {
  const tracker = store.concentration;
  if (tracker.pending.length === 0) return;
  const root = store.root;
  void store.enqueue(async () => {
    if (store.root !== root || tracker.pending.length === 0) return;
    const entries = tracker.pending.slice();
    try {
      await store.call('append_focus', { entries });
    } catch (failure) {
      if (store.root === root) {
        store.focusError = focus_write_failed;
        store.report(failure);
        store.changed();
      }
      return;
    }
    const sent = new Set(entries);
    tracker.pending = tracker.pending.filter((record) => !sent.has(record));
    // A tracker that the same folder's newer one replaced must not overwrite it.
    if (store.root !== root || store.concentration === tracker) {
      store.writeStored(`tm:${root}:focus`, tracker);
    }
    if (store.root === root) {
      store.focusLog = [...store.focusLog, ...entries];
      store.focusError = '';
    }
    store.changed();
  });
}

export async function read_focus(store: PageStore): Promise<void> {
  const root = store.root;
  if (!root) return;
  await store.enqueue(async () => {
    if (store.root !== root) return;
    try {
      const answer = await store.call<unknown>('focus_log');
      if (store.root !== root) return;
      store.focusLog = Array.isArray(answer) ? answer.filter(is_interval) : [];
      if (store.concentration.pending.length === 0) store.focusError = '';
    } catch (failure) {
      if (store.root !== root) return;
      store.focusError = focus_read_failed;
      store.report(failure);
    }
    store.changed();
  });
}

export function retry_focus(store: PageStore): void {
  if (store.concentration.pending.length > 0) store.writeFocus();
  if (store.focusError) void store.readFocus();
}

// The handle is the page's only view while the drawer is hidden.
export function refresh_handle(store: PageStore): void {
  if (!store.hiding) return;
  invoke('refresh_handle', store.handleArgs()).catch((error) => store.report(error));
}
