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
import { read_stored } from '../storage';
import { whole_store, type Store, type Timer } from './core';
import { empty_focus_tracker, type Focus, type Interval } from './types';

// How long a finished focus can be undone.
export const completion_ms = 4500;
// The handle shows this much of the title.
const handle_title_length = 180;
const focus_log_delay_ms = 350;

export const focus_write_failed = '紀錄暫存於本機，點此重試寫入';
export const focus_read_failed = '專注紀錄讀取失敗，點此重試';

export type FocusAction = 'pause' | 'resume' | 'finish' | 'undo';

export interface Completion {
  session: FocusSession;
  // Whether it ran when it was finished (undo lets it run on).
  resume: boolean;
}

function cut_title(title: string): string {
  if (title.length <= handle_title_length) return title;
  return Array.from(title).slice(0, handle_title_length).join('');
}

export class FocusConcern {
  concentration: FocusTracker = empty_focus_tracker();
  completed: Completion | null = null;
  completionTimer: Timer | undefined;
  focusLog: Interval[] = [];
  focusFilter = '';
  focusSelection = '';
  focusPeriod = '';
  focusTab: 'week' | 'month' | 'tags' = 'week';
  focusError = '';
  focusLogTimer: Timer | undefined;

  restoreFocus(this: Store): FocusTracker {
    return restore_focus_tracker(read_stored<unknown>(this.cache('focus'), null), this.index);
  }

  // What the handle shows: the active or just finished session, with its entry's title of now.
  get focusDisplay(): (FocusSession & Focus) | null {
    const store = whole_store(this);
    const completed = store.completed;
    const session = completed?.session ?? store.concentration.active;
    if (!session) return null;
    const entry = indexed_entry(store.index, session.id);
    if (!entry) return null;
    return { ...session, title: cut_title(entry.title), finished: completed !== null };
  }

  async beginFocus(this: Store, id: string): Promise<void> {
    this.panel = '';
    this.changed();
    if (!(await this.flush())) return;
    const entry = indexed_entry(this.index, id);
    if (!entry) return;
    this.clearCompletion();
    start_focus(this.concentration, resolve_link_entry(this.index, entry));
    this.saveFocus();
    await this.dismiss();
  }

  // Applies one action of the focus pill, the entry menu or the handle's buttons; an
  // action that does not fit the state does nothing and saves nothing.
  focusAction(this: Store, action: unknown): void {
    const tracker = this.concentration;
    const active = tracker.active;
    const now = Date.now();
    if (action === 'undo' && this.completed) {
      const { session, resume } = this.completed;
      this.clearCompletion();
      tracker.active = { ...session, since: resume ? now : null };
    } else if (action === 'finish' && active) {
      const resume = active.since !== null;
      stop_focus_clock(tracker, now);
      this.clearCompletion();
      this.completed = { session: tracker.active!, resume };
      tracker.active = null;
      this.completionTimer = setTimeout(() => {
        this.completionTimer = undefined;
        this.completed = null;
        this.refreshHandle();
        this.changed();
      }, completion_ms);
    } else if (action === 'pause' && active && active.since !== null) {
      stop_focus_clock(tracker, now);
    } else if (action === 'resume' && active && active.since === null) {
      const entry = indexed_entry(this.index, active.id);
      if (entry) start_focus(tracker, entry, now);
    } else {
      return;
    }
    this.saveFocus();
  }

  clearCompletion(this: Store): void {
    clearTimeout(this.completionTimer);
    this.completionTimer = undefined;
    this.completed = null;
  }

  // A focus running since before `midnight` is cut there and runs on from it.
  splitFocusAtMidnight(this: Store, midnight: number): void {
    const tracker = this.concentration;
    const active = tracker.active;
    if (!active || active.since === null || active.since >= midnight) return;
    stop_focus_clock(tracker, midnight);
    tracker.active = { ...tracker.active!, since: midnight };
    this.saveFocus();
  }

  // The focused entry left the index: its time so far is kept, the focus is forgotten.
  dropVanishedFocus(this: Store): void {
    stop_focus_clock(this.concentration);
    this.concentration.active = null;
    this.clearCompletion();
    this.saveFocus();
  }

  // A refused local storage costs a toast; the pending records stay in memory and are
  // stored again with the next save.
  saveFocus(this: Store): void {
    this.writeStored(this.cache('focus'), this.concentration);
    this.writeFocus();
    this.refreshHandle();
    this.changed();
  }

  writeFocus(this: Store): void {
    const tracker = this.concentration;
    if (tracker.pending.length === 0) return;
    const root = this.root;
    void this.enqueue(async () => {
      if (this.root !== root || tracker.pending.length === 0) return;
      const entries = tracker.pending.slice();
      try {
        await this.call('append_focus', { entries });
      } catch (failure) {
        if (this.root === root) {
          this.focusError = focus_write_failed;
          this.report(failure);
          this.changed();
        }
        return;
      }
      const sent = new Set(entries);
      tracker.pending = tracker.pending.filter((record) => !sent.has(record));
      // A tracker that the same folder's newer one replaced must not overwrite it.
      if (this.root !== root || this.concentration === tracker) {
        this.writeStored(`tm:${root}:focus`, tracker);
      }
      if (this.root === root) {
        this.focusLog = [...this.focusLog, ...entries];
        this.focusError = '';
      }
      this.changed();
    });
  }

  async readFocus(this: Store): Promise<void> {
    const root = this.root;
    if (!root) return;
    await this.enqueue(async () => {
      if (this.root !== root) return;
      try {
        const answer = await this.call<unknown>('focus_log');
        if (this.root !== root) return;
        this.focusLog = Array.isArray(answer) ? answer.filter(is_interval) : [];
        if (this.concentration.pending.length === 0) this.focusError = '';
      } catch (failure) {
        if (this.root !== root) return;
        this.focusError = focus_read_failed;
        this.report(failure);
      }
      this.changed();
    });
  }

  retryFocus(this: Store): void {
    if (this.concentration.pending.length > 0) this.writeFocus();
    if (this.focusError) void this.readFocus();
  }

  // The handle is the page's only view while the drawer is hidden.
  refreshHandle(this: Store): void {
    if (!this.hiding) return;
    invoke('refresh_handle', this.handleArgs()).catch((error) => this.report(error));
  }

  focusRunning(): boolean {
    return this.concentration.active?.since != null;
  }

  // Before quitting and after another folder was opened.
  pauseBeforeLeaving(this: Store): void {
    this.focusAction('pause');
    this.clearCompletion();
  }

  // Another window wrote the focus log: read it once the writes settle down.
  scheduleFocusLogRead(this: Store): void {
    clearTimeout(this.focusLogTimer);
    this.focusLogTimer = setTimeout(() => {
      this.focusLogTimer = undefined;
      void this.readFocus();
    }, focus_log_delay_ms);
  }
}

declare module './core' {
  interface Store extends FocusConcern {}
}
