// The editing members of the page store: the one note or daily entry open in the side
// pane, its save after a pause in typing, the rewrite of one entry inside its daily note,
// conflicts and their two ways out, the capture draft, closing, the Escape rule, and the
// unsaved text put back after a restart.
// Nothing typed may be lost: a failed save keeps the text in the editor and in the
// folder's "recover" record until it is saved or the user chooses to drop it.
import type { Text } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import {
  copy_name,
  is_daily_entry,
  new_daily_tags,
  new_tags,
  parse_daily_entries,
  replace_entry_text,
  resolve_link_entry,
} from '../model';
import { translate } from '../i18n/messages';
import { after_frame, next_frame } from './environment';
import { error_text } from './error_text';
import { indexed_doc, indexed_entry, type Entry } from './note_model';
import type { Store, Timer } from './core';
import { read_stored, remove_stored, write_stored_json } from '../storage';
import { recover_record_json } from './recover_record';
import type { Doc } from './types';

export const write_delay_ms = 390;

// The one item open in the side pane's editor.
export interface EditSession {
  item: Entry;
  rev: string;
  base: string;
  tagBase: string;
  text: string;
  initial: string;
  key: string;
  error: string;
}

// The unsaved text of the open item, kept across restarts.
interface RecoverRecord {
  id: string;
  text: string;
  base: string;
}

export interface EditOptions {
  // The id of the row to show as selected.
  source?: string;
  // Asked before and after reading; the open gives up when it answers false.
  allowed?: () => boolean;
}

// A failure that means the text on disk is not the one the session was typed on:
// saving again could only fail again, or write over the newer text.
export class ConflictError extends Error {}

// The native side's refusal of a write whose revision is no longer the file's.
const native_conflicts = new Set([
  'This file changed elsewhere. Save a copy or reload the file.',
  '檔案已在其他地方變更，請另存或重新載入',
]);

export function is_conflict(failure: unknown): boolean {
  return failure instanceof ConflictError || native_conflicts.has(error_text(failure));
}

function note_changed(): ConflictError {
  return new ConflictError(translate('便條已變更，請重新載入或另存'));
}

const is_clean = (session: EditSession): boolean => session.text === session.base;

export class EditingConcern {
  draft = '';
  draftKey = 0;
  saving = false;
  openSession: EditSession | null = null;
  // The editor's newest text, not yet read into the session: reading a large note's text
  // costs in proportion to its length, so a key press leaves it to the next reader.
  unread: Text | null = null;
  quick: EditorView | null = null;
  note: EditorView | null = null;
  selected = '';
  writeTimer: Timer | undefined;
  // A change waits for its recovery record.
  recoverDue = false;
  // The key of the session whose last save failed for another reason than a conflict.
  failedSave = '';
  opening = 0;

  get session(): EditSession | null {
    const typed = this.unread;
    if (typed && this.openSession) {
      this.unread = null;
      this.openSession = { ...this.openSession, text: typed.toString() };
    }
    return this.openSession;
  }

  // A session set anew was made from one read through the getter, or is another one.
  set session(session: EditSession | null) {
    this.unread = null;
    this.openSession = session;
  }

  async edit(this: Store, item: Entry, background = false, options?: EditOptions): Promise<void> {
    if (!options) this.panel = '';
    const opening = ++this.opening;
    if (!options && !(await this.flush())) return;
    const allowed = options?.allowed ?? (() => true);
    const current = () => this.opening === opening && allowed();
    if (!current()) return;
    const open = this.session;
    if (!background && open && open.item.id === item.id && open.rev === indexed_doc(this.index, item.path)?.rev) {
      this.changed();
      this.focusNote();
      return;
    }
    const found = indexed_entry(this.index, item.id) ?? item;
    let text: string;
    let rev: string;
    if (is_daily_entry(found)) {
      text = found.body;
      rev = indexed_doc(this.index, found.path)?.rev ?? '';
    } else {
      try {
        [text, rev] = await this.call<[string, string]>('read', { path: found.path });
      } catch (failure) {
        if (current()) this.report(failure);
        return;
      }
    }
    if (!current()) return;
    const lf = text.replaceAll('\r\n', '\n');
    this.selected = options?.source ?? (this.keepsSelection(found) ? this.selected : found.id);
    this.session = { item: found, rev, base: lf, tagBase: lf, text: lf, initial: text, key: String(opening), error: '' };
    this.failedSave = '';
    this.changed();
    if (!background) this.focusNote();
  }

  // The selected row stays when it is a link entry that stands for the item being opened.
  keepsSelection(this: Store, item: Entry): boolean {
    const row = this.selected ? indexed_entry(this.index, this.selected) : undefined;
    return row?.link !== undefined && resolve_link_entry(this.index, row).id === item.id;
  }

  focusNote(this: Store): void {
    next_frame(() => this.note?.focus());
  }

  // Whether a preview may replace what the side pane shows without disturbing anyone.
  mayPreview(this: Store): boolean {
    const session = this.session;
    const note = this.note;
    return (
      !this.loading &&
      !this.panel &&
      !this.hiding &&
      !this.saving &&
      !session?.error &&
      !(note && (note.hasFocus || note.composing)) &&
      (!session || is_clean(session))
    );
  }

  async preview(this: Store, item: Entry, allowed: () => boolean = () => true): Promise<void> {
    const condition = () => allowed() && this.mayPreview();
    if (!condition()) return;
    const target = resolve_link_entry(this.index, item);
    if (this.session?.item.id === target.id) {
      this.selected = item.id;
      this.changed();
      return;
    }
    await this.edit(target, true, { source: item.id, allowed: condition });
  }

  // `text` is the new text, as a string or as the editor holds it (see `unread`).
  changeText(this: Store, text: string | Text): void {
    const session = this.openSession;
    if (!session) return;
    if (typeof text === 'string') this.session = { ...session, text };
    else this.unread = text;
    this.scheduleRecover();
    this.scheduleWrite();
  }

  // The recovery record follows the text by about one frame: the keys of one frame share
  // a write, and a crash loses nothing typed. It is written once that frame is drawn, since
  // for a large note its JSON text takes longer than a frame. Leaving the page or the
  // window writes a waiting record at once (`storeDueRecover`), since no frame may come.
  scheduleRecover(this: Store): void {
    if (this.recoverDue) return;
    this.recoverDue = true;
    after_frame(() => this.storeDueRecover());
  }

  storeDueRecover(this: Store): void {
    if (this.recoverDue) this.storeRecover();
  }

  // A text too large for local storage is not kept there (the save still goes to disk),
  // and an older record must not stand in for it.
  storeRecover(this: Store): void {
    this.recoverDue = false;
    const session = this.openSession;
    if (!session) return;
    const key = this.cache('recover');
    // The editor's text is read whole only when it could be the saved one.
    const typed = this.unread;
    const clean = typed ? typed.length === session.base.length && is_clean(this.session!) : is_clean(session);
    // Typing taken back to the saved text leaves nothing to recover, and an older record
    // must not bring the taken-back text back after a restart.
    if (clean) {
      remove_stored(key);
      return;
    }
    if (!write_stored_json(key, recover_record_json(session.item.id, typed ?? session.text, session.base)).ok) remove_stored(key);
  }

  removeRecover(this: Store): void {
    this.recoverDue = false;
    remove_stored(this.cache('recover'));
  }

  scheduleWrite(this: Store): void {
    clearTimeout(this.writeTimer);
    this.writeTimer = setTimeout(() => {
      this.writeTimer = undefined;
      void this.flush(false);
    }, write_delay_ms);
  }

  // Registers the tags that the saved text has and the text at the last registration had not.
  tagStep(this: Store, registerTags: boolean): void {
    const session = this.session;
    if (!registerTags || !session || session.tagBase === session.base) return;
    let names: string[] = [];
    if (is_daily_entry(session.item)) {
      names = new_tags(session.base, session.tagBase);
    } else {
      const doc = indexed_doc(this.index, session.item.path);
      if (doc) names = new_daily_tags(doc, session.base, session.tagBase);
    }
    this.session = { ...session, tagBase: session.base };
    if (names.length > 0) void this.registerTags(names);
  }

  // A session whose last save failed for another reason than a conflict is saved again;
  // one in conflict stays until the user picks a way out.
  blocked(this: Store, session: EditSession): boolean {
    return session.error !== '' && this.failedSave !== session.key;
  }

  async flush(this: Store, registerTags = true): Promise<boolean> {
    clearTimeout(this.writeTimer);
    this.writeTimer = undefined;
    const session = this.session;
    if (!session) return true;
    if (this.blocked(session)) return false;
    if (is_clean(session) && !this.saving) {
      this.tagStep(registerTags);
      return true;
    }
    return this.enqueue(() => this.saveSession(registerTags));
  }

  async saveSession(this: Store, registerTags: boolean): Promise<boolean> {
    const session = this.session;
    if (!session) return true;
    if (this.blocked(session)) return false;
    if (is_clean(session)) {
      this.tagStep(registerTags);
      return true;
    }
    const text = session.text;
    const key = session.key;
    const same = () => this.session?.key === key;
    this.saving = true;
    this.changed();
    try {
      let doc: Doc;
      if (is_daily_entry(session.item)) {
        doc = await this.patch(session.item, text, session.base);
      } else {
        const body = session.initial.includes('\r\n') ? text.replaceAll('\n', '\r\n') : text;
        doc = await this.call<Doc>('save', { path: session.item.path, body, rev: session.rev });
      }
      this.updateDoc(doc);
      const now = this.session;
      if (!now || !same()) return true;
      this.session = { ...now, base: text, rev: doc.rev, error: '' };
      this.failedSave = '';
      // Typing went on during the save: the record now names the new base, so that a
      // restart does not take the saved text for a change made elsewhere.
      if (now.text === text) this.removeRecover();
      else this.storeRecover();
      this.tagStep(registerTags);
      return true;
    } catch (failure) {
      const now = this.session;
      if (now && same()) {
        this.session = { ...now, error: error_text(failure) };
        this.failedSave = is_conflict(failure) ? '' : key;
        // The text stays recoverable whatever the save did.
        this.storeRecover();
      }
      this.report(failure);
      return false;
    } finally {
      this.saving = false;
      this.changed();
    }
  }

  async patch(this: Store, entry: Entry, text: string | null, expectedBody: string): Promise<Doc> {
    const doc = indexed_doc(this.index, entry.path);
    if (!doc || doc.daily === null) throw new ConflictError(translate('找不到原本的日期檔'));
    const current = parse_daily_entries(doc).find((other) => other.id === entry.id);
    if (!current || current.body !== expectedBody) throw note_changed();
    const body = replace_entry_text(doc.daily, current, text);
    return this.call<Doc>('save', { path: doc.path, body, rev: doc.rev });
  }

  async conflict(this: Store, saveCopy: boolean): Promise<void> {
    const session = this.session;
    if (!session) return;
    try {
      if (saveCopy) {
        const name = copy_name(session.item.title) + translate(' 副本');
        const doc = await this.call<Doc>('create_note', { name, body: session.text, unique: true });
        this.updateDoc(doc);
      }
      const id = session.item.id;
      this.clearPreview();
      this.removeRecover();
      this.changed();
      await this.refresh();
      if (saveCopy) return;
      const again = indexed_entry(this.index, id);
      if (again) await this.edit(again);
    } catch (failure) {
      this.report(failure);
    }
  }

  async closeNote(this: Store, resetFilters = false): Promise<boolean> {
    if (!(await this.flush())) return false;
    if (resetFilters) {
      this.pinFilter = '';
      this.weekDay = '';
      this.selectedDay = '';
    }
    this.panel = '';
    this.clearPreview();
    this.changed();
    this.focus();
    return true;
  }

  clearPreview(this: Store): void {
    this.focusSelection = '';
    this.selected = '';
    this.session = null;
    this.note = null;
    this.failedSave = '';
    this.opening += 1;
  }

  changeDraft(this: Store, text: string): void {
    this.draft = text;
    this.writeStored(this.cache('draft'), text);
  }

  escape(this: Store): void {
    if (this.panel) {
      const closed = this.panel;
      this.panel = '';
      if (closed === 'groups') void this.syncSettings().catch((failure) => this.report(failure));
      this.changed();
      this.focus();
    } else if (this.session) {
      void this.closeNote();
    } else {
      void this.dismiss();
    }
  }

  // Reopens the item that was left with unsaved text, and puts that text back.
  async recoverDraft(this: Store): Promise<void> {
    const stored = read_stored<Partial<RecoverRecord> | null>(this.cache('recover'), null);
    if (!stored || typeof stored.id !== 'string' || typeof stored.text !== 'string') return;
    const item = indexed_entry(this.index, stored.id);
    if (!item) return;
    await this.edit(item, true);
    const session = this.session;
    if (!session || session.item.id !== stored.id || stored.text === session.text) return;
    const opened = session.text;
    const conflict = stored.base !== opened;
    this.session = {
      ...session,
      text: stored.text,
      key: session.key + 'recovered',
      error: conflict ? translate('原稿已變更，請另存草稿或重新載入') : session.error,
    };
    if (!conflict) this.scheduleWrite();
    this.notify(translate('已復原上次未儲存的草稿'));
  }
}

declare module './core' {
  interface Store extends EditingConcern {}
}
