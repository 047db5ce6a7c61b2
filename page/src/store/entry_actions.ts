// The page store's actions on single entries and notes: appending the capture text,
// applying a note suggestion, ticking a task box, the page's own trash, retagging,
// turning an entry into a note of its own, making a note from a selection and following
// a link. Each first saves the open note where the file it touches may be open, writes
// through the queue, and checks inside its job that what the user acted on is unchanged.
import { pick_language_text, translate } from '../i18n/messages';
import {
  add_block_ref,
  daily_entries,
  day_text,
  is_daily_entry,
  link_name_for,
  new_tags,
  note_name,
  note_name_from_text,
  parse_daily_entries,
  retag_text,
  suggestion_link_text,
  toggle_task_text,
  wiki_link_with_tags,
  type SuggestionCandidate,
} from '../model';
import { ConflictError } from './editing';
import { error_text } from './error_text';
import { indexed_doc, indexed_entry, type Entry } from './note_model';
import type { Store } from './core';
import type { Doc } from './types';

// One discarded daily entry; `at` (when it was discarded) also names its trash row.
export interface TrashEntry {
  body: string;
  date: string;
  at: number;
}

export type Suggestion = Pick<SuggestionCandidate, 'item' | 'label'>;

function note_changed(): ConflictError {
  return new ConflictError(translate('便條已變更，請重新載入或另存'));
}

function failure(text: string): Error {
  return new Error(translate(text));
}

export class EntryActionsConcern {
  sending = false;
  pendingSend: Promise<unknown> | undefined;
  pendingLink: Promise<unknown> | undefined;
  taskBusy = new Set<string>();
  deleted: TrashEntry[] = [];

  async send(this: Store): Promise<void> {
    if (this.pendingLink) {
      const applied = await this.pendingLink.then(
        (inserted) => inserted === true,
        () => false,
      );
      if (applied) await this.send();
      return;
    }
    const text = this.draft.trim();
    if (text === '' || this.sending || !this.root || this.loading) return;
    this.sending = true;
    this.changed();
    // Read from the clock: just after midnight the page's own date may not have rolled over.
    const today = day_text();
    const day = this.captureDay > today ? this.captureDay : today;
    const navigation = this.dayNavigation;
    const typed = this.quick?.state.doc;
    const job = this.enqueue(async () => {
      const doc = await this.call<Doc>('append', { day, text });
      void this.registerTags(new_tags(text));
      this.animateListMoves();
      this.updateDoc(doc);
      // Text typed while the append ran stays in the field.
      if (this.quick?.state.doc === typed) {
        this.changeDraft('');
        this.draftKey += 1;
      }
      this.tick();
      return doc;
    });
    this.pendingSend = job;
    try {
      const doc = await job;
      const entry = daily_entries(doc)[0];
      if (this.mode === 'date' && this.dayNavigation === navigation) {
        this.jump(day > today ? day : 'today');
      } else if (this.mode === 'focus' || !entry?.tags.some((tag) => this.visibleTags.includes(tag))) {
        this.notify(day === today ? translate('已記在今天') : pick_language_text(`已記在 ${day}`, `Saved to ${day}`));
      }
      if (entry && this.session && this.mode !== 'focus') void this.preview(entry);
      this.quick?.focus();
    } catch (failed) {
      this.report(failed);
    } finally {
      this.sending = false;
      this.pendingSend = undefined;
      this.changed();
    }
  }

  chooseSuggestion(this: Store, { item, label }: Suggestion, from: number, to: number): void {
    const view = this.quick;
    if (!view || !this.autoLink || this.pendingLink || this.sending || this.loading) return;
    const seen = view.state.doc;
    const unchanged = () => this.quick === view && view.dom.isConnected && view.state.doc === seen;
    const job = this.enqueue(async () => {
      if (!unchanged()) return false;
      let found = indexed_entry(this.index, item.id);
      if (!found || found.body !== item.body) throw failure('原筆記已變更，請重新選擇');
      if (is_daily_entry(found) && found.suffix === '') found = await this.addBlockRef(found);
      if (!unchanged()) return false;
      const link = suggestion_link_text(this.docs, { item: found, label, key: '', timestamp: 0 });
      if (!link.ok) throw new Error(link.error);
      view.dispatch({
        changes: { from, to, insert: link.value },
        selection: { anchor: from + link.value.length },
        userEvent: 'input.complete',
      });
      return true;
    });
    const running: Promise<boolean> = job
      .catch((failed) => {
        this.scheduleRefresh();
        this.report(failed);
        return false;
      })
      .finally(() => {
        if (this.pendingLink === running) this.pendingLink = undefined;
      });
    this.pendingLink = running;
  }

  // Gives a daily entry a block reference, so that a link can name it, and answers the
  // entry as the index now holds it.
  async addBlockRef(this: Store, entry: Entry): Promise<Entry> {
    const doc = indexed_doc(this.index, entry.path);
    if (!doc || doc.daily === null) throw failure('找不到原本的日期檔');
    const answered = await this.call<Doc>('save', { path: doc.path, body: add_block_ref(doc.daily, entry), rev: doc.rev });
    this.updateDoc(answered);
    const found = indexed_entry(this.index, entry.id);
    if (!found) throw failure('找不到原便條，請重新選擇');
    const session = this.session;
    if (session && session.item.path === found.path && session.text === session.base && !session.error) {
      if (is_daily_entry(session.item)) this.session = { ...session, rev: answered.rev };
      else void this.edit(session.item, true);
    }
    return found;
  }

  async toggleTask(this: Store, entry: Entry): Promise<void> {
    if (!this.root || !entry.task || this.taskBusy.has(entry.id) || this.loading) return;
    this.taskBusy.add(entry.id);
    this.changed();
    const root = this.root;
    // The entry as the user saw it, still in the index with its daily note's text.
    const check = (): { current: Entry; doc: Doc & { daily: string } } => {
      const current = indexed_entry(this.index, entry.id);
      const doc = current && indexed_doc(this.index, current.path);
      const same =
        this.root === root &&
        !this.loading &&
        current?.task !== undefined &&
        current.body === entry.body &&
        current.suffix === entry.suffix;
      if (!same || !doc?.daily) throw note_changed();
      return { current, doc: doc as Doc & { daily: string } };
    };
    try {
      if (!(await this.flush())) return;
      const { current, doc } = check();
      const session = this.session;
      if (session && (session.item.id === current.id || session.item.id === current.path)) {
        this.toggleInEditor(current, doc);
        await this.flush();
        return;
      }
      await this.enqueue(async () => {
        const again = check();
        const toggled = toggle_task_text(again.doc.daily, again.current);
        if (!toggled.ok) throw new ConflictError(toggled.error);
        const answered = await this.call<Doc>('save', { path: again.doc.path, body: toggled.value.body, rev: again.doc.rev });
        if (this.hideCompleted) this.animateListMoves();
        this.updateDoc(answered);
        this.scheduleRefresh();
      });
    } catch (failed) {
      this.scheduleRefresh();
      this.report(failed);
    } finally {
      this.taskBusy.delete(entry.id);
      this.changed();
    }
  }

  // The open editor takes the change, so that the editor and the file stay one text.
  toggleInEditor(this: Store, entry: Entry, doc: Doc & { daily: string }): void {
    const session = this.session!;
    const view = this.note;
    const whole = session.item.id === entry.path;
    const expected = whole ? doc.daily.replaceAll('\r\n', '\n') : entry.body;
    if (
      !view ||
      view.composing ||
      view.state.doc.toString() !== session.base ||
      session.base !== expected ||
      (whole && session.rev !== doc.rev)
    ) {
      throw note_changed();
    }
    let at: number;
    let insert: string;
    if (whole) {
      const inText = parse_daily_entries({ ...doc, daily: expected }).find((other) => other.id === entry.id);
      const toggled = inText ? toggle_task_text(expected, inText) : undefined;
      if (!toggled?.ok) throw note_changed();
      ({ at, insert } = toggled.value);
    } else {
      at = entry.task!.offset;
      insert = entry.task!.checked ? ' ' : 'x';
    }
    view.dispatch({ changes: { from: at, to: at + 1, insert }, userEvent: 'input.task' });
  }

  async discard(this: Store, entry: Entry): Promise<void> {
    if (!is_daily_entry(entry)) return;
    if (!(await this.flush())) return;
    try {
      await this.enqueue(async () => {
        const current = indexed_entry(this.index, entry.id);
        if (!current) return;
        const record: TrashEntry = { body: current.body, date: current.date, at: Date.now() };
        // The record is kept before the file changes, so that nothing is lost in between;
        // an entry that cannot be kept in the trash is not removed.
        if (!this.writeStored(this.cache('trash'), [record, ...this.deleted])) return;
        let doc: Doc;
        try {
          doc = await this.patch(current, null, current.body);
        } catch (failed) {
          // No record of an entry that is still in its note.
          this.writeStored(this.cache('trash'), this.deleted);
          throw failed;
        }
        this.deleted = [record, ...this.deleted];
        if (this.session?.item.id === current.id || this.selected === current.id) this.clearPreview();
        if (this.config.pins.includes(current.id)) void this.pin(current.id);
        this.updateDoc(doc);
        this.notify(translate('已移到垃圾桶，可從選單復原'));
      });
    } catch (failed) {
      this.report(failed);
    }
  }

  async restore(this: Store, record: TrashEntry): Promise<void> {
    try {
      await this.enqueue(async () => {
        if (!this.deleted.some((kept) => kept.at === record.at)) return;
        const doc = await this.call<Doc>('append', { day: record.date, text: record.body });
        this.deleted = this.deleted.filter((kept) => kept.at !== record.at);
        this.writeStored(this.cache('trash'), this.deleted);
        this.updateDoc(doc);
        void this.go(record.date);
      });
    } catch (failed) {
      this.report(failed);
    }
  }

  async retag(this: Store, id: string, newTag: string, oldTag: string, keepOld: boolean): Promise<boolean> {
    if (!(await this.flush())) return false;
    try {
      await this.enqueue(async () => {
        const current = indexed_entry(this.index, id);
        if (!current || !is_daily_entry(current)) throw failure('找不到這則筆記，請重新選擇');
        if (newTag === oldTag) return;
        const next = retag_text(current.body, keepOld ? '' : oldTag, newTag);
        if (!next.ok) throw new Error(next.error);
        if (next.value === current.body) return;
        this.updateDoc(await this.patch(current, next.value, current.body));
      });
    } catch (failed) {
      this.report(failed);
      return false;
    }
    if (newTag !== '') void this.registerTags([newTag]);
    const again = this.session?.item.id === id ? indexed_entry(this.index, id) : undefined;
    if (again) await this.edit(again, true);
    return true;
  }

  async convertToWiki(this: Store, id: string): Promise<void> {
    // Closes the entry menu it was chosen from.
    if (this.panel) this.escape();
    if (!(await this.flush())) return;
    try {
      const entry = await this.enqueue(async () => {
        const current = indexed_entry(this.index, id);
        if (!current || !is_daily_entry(current) || current.link !== undefined) return undefined;
        const created = await this.call<Doc>('create_note', {
          name: note_name_from_text(current.body),
          body: current.body,
          unique: true,
        });
        const link = wiki_link_with_tags(link_name_for([created, ...this.docs], created.path), current.tags);
        let patched: Doc;
        try {
          patched = await this.patch(current, link, current.body);
        } catch (failed) {
          this.updateDoc(created);
          this.scheduleRefresh();
          const reason = error_text(failed);
          throw new Error(
            pick_language_text(
              `已保留副本 ${created.path}，原便條未替換。${reason}`,
              `Kept a copy at ${created.path}. The original note is unchanged. ${reason}`,
            ),
          );
        }
        const others = this.docs.filter((doc) => doc.path !== patched.path && doc.path !== created.path);
        this.setData({ ...this.data, docs: [patched, created, ...others] });
        return indexed_entry(this.index, id);
      });
      if (!entry) return;
      this.notify(translate('已轉成 ') + entry.body);
      void this.preview(entry);
    } catch (failed) {
      this.report(failed);
    }
  }

  // Answers the link name of the new note; nothing when it could not be made.
  async extract(this: Store, text: string): Promise<string | undefined> {
    try {
      const doc = await this.enqueue(() =>
        this.call<Doc>('create_note', { name: note_name_from_text(text), body: text, unique: true }),
      );
      this.updateDoc(doc);
      this.notify(translate('已建立 ') + doc.path);
      return link_name_for(this.docs, doc.path);
    } catch (failed) {
      this.report(failed);
      return undefined;
    }
  }

  async wiki(this: Store, target: string, sourceId?: string): Promise<void> {
    const name = target.split(/[|#]/, 1)[0].trim();
    if (name === '' || !(await this.flush())) return;
    try {
      let found = this.index.resolve(target);
      if (!found) {
        if (target.includes('#^')) throw failure('找不到連結的原便條，請檢查區塊識別碼');
        const doc = await this.enqueue(() =>
          this.call<Doc>('create_note', { name, body: `# ${note_name(name)}\n\n`, unique: false }),
        );
        this.updateDoc(doc);
        this.notify(translate('已建立 ') + doc.path);
        found = indexed_entry(this.index, doc.path);
        if (!found) return;
      }
      await this.edit(found);
      if (sourceId && this.session?.item.id === found.id) {
        this.selected = sourceId;
        this.changed();
      }
    } catch (failed) {
      this.report(failed);
    }
  }
}

declare module './core' {
  interface Store extends EntryActionsConcern {}
}
