// The store's members for the open folder: opening one (and what a folder brings with it:
// its focus tracker, draft, trash and settings), the index and timeline built from its
// snapshot, and refreshing from disk when the native side reports a change.
import { invoke } from '../bridge';
import { pick_language_text, translate } from '../i18n/messages';
import { settled, type Store, type Timer } from './core';
import { error_text } from './error_text';
import { build_note_index, build_timeline, indexed_doc, indexed_entry, is_daily_entry, type NoteIndex, type Timeline } from './note_model';
import { default_settings } from './settings';
import { read_stored } from '../storage';
import type { TrashEntry } from './entry_actions';
import { empty_snapshot, type Doc, type Snapshot } from './types';

export type OpenMode = 'last' | 'choose' | 'default';

const refresh_delay_ms = 400;

export class FolderConcern {
  index: NoteIndex = build_note_index([]);
  timeline: Timeline = build_timeline(this.index.days);
  upcoming: string[] = [];
  // Counts the snapshots taken: an answer that started under an older one may predate it.
  generation = 0;

  loading = true;
  error = '';
  choosing = false;
  changingRoot = false;
  openingRoot = false;

  refreshTimer: Timer | undefined;
  refreshing = false;

  get futureDays(): string[] {
    return this.upcoming;
  }

  get dueByDay(): Timeline['dueByDay'] {
    return this.timeline.dueByDay;
  }

  updateUpcoming(this: Store): void {
    this.upcoming = this.timeline.dates.filter((day) => day > this.date);
    if (this.selectedDay && !this.upcoming.includes(this.selectedDay)) this.selectedDay = '';
  }

  // ---- Folder data ----------------------------------------------------------------

  setData(this: Store, snapshot: Snapshot): void {
    const shown = this.focusDisplay;
    const sameRoot = snapshot.root === this.data.root;
    this.data = snapshot;
    this.index = build_note_index(snapshot.docs, this.index);
    this.timeline = build_timeline(this.index.days);
    this.updateUpcoming();
    if (!sameRoot) this.weekDay = '';
    if (sameRoot && shown) {
      const now = this.focusDisplay;
      if (!now) this.dropVanishedFocus();
      else if (now.title !== shown.title) this.refreshHandle();
    }
    this.generation += 1;
    this.changed();
  }

  updateDoc(this: Store, doc: Doc): void {
    this.setData({ ...this.data, docs: [doc, ...this.data.docs.filter((other) => other.path !== doc.path)] });
  }

  // ---- Opening a folder -----------------------------------------------------------

  async openRoot(this: Store, mode: OpenMode): Promise<void> {
    if (this.openingRoot || this.changingRoot) return;
    this.openingRoot = true;
    try {
      await settled(this.pendingLink);
      await settled(this.pendingSend);
      if (!(await this.closeNote())) return;
      this.changingRoot = true;
      this.choosing = true;
      this.error = '';
      this.panel = '';
      this.loading = true;
      this.changed();
      const pausedFocus = this.focusRunning();
      if (pausedFocus) this.focusAction('pause');
      try {
        await this.idle();
        performance.mark('quillnest:open-root-call');
        const answer = await invoke<Snapshot | null>('open_root', { mode });
        performance.mark('quillnest:open-root-answer');
        if (answer) {
          await this.adoptFolder(answer);
          performance.mark('quillnest:folder-adopted');
        } else if (pausedFocus) this.focusAction('resume');
      } catch (failure) {
        this.error = error_text(failure);
        this.report(failure);
      } finally {
        this.loading = false;
        this.changingRoot = false;
        this.choosing = false;
        this.changed();
        this.focus();
      }
    } finally {
      this.openingRoot = false;
    }
  }

  async adoptFolder(this: Store, snapshot: Snapshot): Promise<void> {
    this.pauseBeforeLeaving();
    this.setData(snapshot);
    performance.mark('quillnest:snapshot-held');

    this.concentration = this.restoreFocus();
    this.focusLog = [];
    this.focusError = '';
    this.focusFilter = '';
    this.focusPeriod = '';
    await this.readFocus();
    this.retryFocus();

    this.group = -1;
    this.pinFilter = '';
    this.mode = 'date';
    this.config = default_settings();
    this.selected = '';

    const draft = read_stored<unknown>(this.cache('draft'), '');
    this.draft = typeof draft === 'string' ? draft : '';
    this.draftKey += 1;
    const trash = read_stored<unknown>(this.cache('trash'), []);
    this.deleted = Array.isArray(trash) ? (trash as TrashEntry[]) : [];

    try {
      const text = await this.call<string>('settings');
      const loaded = await this.loadSettings(text);
      this.config = loaded.config;
      this.settingsSource = loaded.source;
    } catch (failure) {
      // A folder whose settings cannot be read is not opened.
      this.setData(empty_snapshot());
      throw failure;
    }

    this.jump('today');
    const skipped = snapshot.skipped;
    if (skipped !== 0) {
      this.notify(
        pick_language_text(
          `有 ${skipped} 個項目過大或無法讀取，已略過`,
          `Skipped ${skipped} oversized or unreadable ${skipped === 1 ? 'item.' : 'items.'}`,
        ),
      );
    }
    await this.recoverDraft();
  }

  // ---- Refreshing from disk -------------------------------------------------------

  scheduleRefresh(this: Store): void {
    clearTimeout(this.refreshTimer);
    this.refreshTimer = setTimeout(() => {
      this.refreshTimer = undefined;
      void this.refresh();
    }, refresh_delay_ms);
  }

  async refresh(this: Store, force = false): Promise<void> {
    if (!this.root || this.loading) return;
    if (this.refreshing) {
      this.scheduleRefresh();
      return;
    }
    const generation = this.generation;
    this.refreshing = true;
    try {
      await this.syncSettings();
      if (this.generation !== generation || this.changingRoot) return;
      const answer = await this.call<Snapshot>('snapshot', { force });
      // Another write answered meanwhile: this snapshot may predate it.
      if (this.generation !== generation) {
        this.scheduleRefresh();
        return;
      }
      // An answer identical to the one carried before is that very value.
      if (force || (answer !== this.data && this.differsFromIndex(answer.docs))) this.setData(answer);
      this.checkOpenNote();
      if (force) {
        const n = answer.docs.length;
        this.notify(pick_language_text(`已重新索引 ${n} 份 Markdown`, `Reindexed ${n} Markdown ${n === 1 ? 'file.' : 'files.'}`));
      }
    } catch (failure) {
      this.report(failure);
    } finally {
      this.refreshing = false;
    }
  }

  differsFromIndex(this: Store, docs: Doc[]): boolean {
    if (docs.length !== this.docs.length) return true;
    return docs.some((doc) => {
      const known = indexed_doc(this.index, doc.path);
      return !known || known.rev !== doc.rev || known.modified !== doc.modified || known.daily !== doc.daily;
    });
  }

  // The open note changed on disk while it had nothing unsaved: follow the file.
  checkOpenNote(this: Store): void {
    const session = this.session;
    if (!session || session.error || session.text !== session.base || this.saving) return;
    if (indexed_doc(this.index, session.item.path)?.rev === session.rev) return;
    const entry = indexed_entry(this.index, session.item.id);
    if (!entry) {
      this.session = { ...session, error: translate('原稿已移動或刪除') };
      this.changed();
      return;
    }
    const rev = indexed_doc(this.index, entry.path)?.rev ?? session.rev;
    if (is_daily_entry(entry) && entry.body.replaceAll('\r\n', '\n') === session.base) {
      this.session = { ...session, rev };
      return;
    }
    // Opened anew, the editor is a new one: one that had the focus keeps it, so that the
    // next key still goes into the note.
    const typing = this.note?.hasFocus === true;
    void this.edit(entry, true).then(() => {
      if (typing && this.session?.item.id === entry.id) this.focusNote();
      this.notify(translate('已載入外部變更'));
    });
  }
}

declare module './core' {
  interface Store extends FolderConcern {}
}
