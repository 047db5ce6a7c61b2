// The page's one state object. Views read its fields and call its methods; every change
// ends in `changed`, which bumps `version` and makes the root view render the page again.
// The store is the only caller of the notes commands (through `call`, which adds the open
// folder) and runs every write to the notes folder through its write queue, because the
// native side answers calls in no particular order.
import type { EditorView } from '@codemirror/view';
import { invoke, listen } from '../bridge';
import {
  default_language,
  pick_language_text,
  resolve_language,
  translate,
  type Language,
  type LanguagePreference,
} from '../i18n/messages';
import { shortcut_label } from '../i18n/key_labels';
import { down_shortcut } from '../model/accelerator';
import { document_has_focus, next_frame, on_window } from './environment';
import { drawer_members, read_preference, type DrawerMembers } from './drawer';
import { error_text } from './error_text';
import {
  add_days,
  build_note_index,
  build_timeline,
  day_files,
  day_text,
  indexed_doc,
  indexed_entry,
  is_calendar_day,
  is_daily_entry,
  local_time,
  type Entry,
  type NoteIndex,
  type Timeline,
} from './note_model';
import { editing_members, type EditingMembers } from './editing';
import { entry_action_members, type EntryActionMembers, type TrashEntry } from './entry_actions';
import { WriteQueue } from './queue';
import { default_settings, type Settings, type TagGroup } from './settings';
import { group_views, pinned_entries } from '../model';
import {
  change_groups,
  configure,
  load_settings,
  pin,
  register_tags,
  set_daily_folder,
  set_tag_color,
  show_tag_color,
  sync_settings,
  type LoadedSettings,
} from './settings_tags';
import {
  begin_focus,
  clear_completion,
  drop_vanished_focus,
  focus_action,
  focus_display,
  read_focus,
  refresh_handle,
  restore_focus,
  retry_focus,
  save_focus,
  split_focus_at_midnight,
  write_focus,
  type Completion,
} from './focus';
import { read_stored, write_stored } from './storage';
import { empty_focus_tracker, empty_snapshot, type Doc, type Focus, type FocusTracker, type Interval, type Snapshot } from './types';

export type Mode = 'date' | 'tags' | 'focus';
export type Panel =
  | ''
  | 'paneActions'
  | 'tagPicker'
  | 'entryMenu'
  | 'groups'
  | 'modes'
  | 'search'
  | 'switch'
  | 'commands'
  | 'calendar'
  | 'dayFiles'
  | 'links'
  | 'help'
  | 'trash'
  | 'settings';
export type SettingsTab = 'general' | 'display' | 'notes' | 'help';
export type OpenMode = 'last' | 'choose' | 'default';
export type JumpTarget = 'today' | 'first' | string;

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
const refresh_delay_ms = 400;
const focus_log_delay_ms = 350;
const tick_interval_ms = 30_000;
const refresh_interval_ms = 60_000;

export interface Preferences {
  hideCompleted: boolean;
  single: boolean;
  height: number;
  size: number;
  sticky: boolean;
  bottomHandle: boolean;
  autoLink: boolean;
  hoverPreview: boolean;
}
export type PreferenceName = keyof Preferences;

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

type Timer = ReturnType<typeof setTimeout>;

// Waits for a running operation without caring how it ended.
async function settled(running: Promise<unknown> | undefined): Promise<void> {
  try {
    await running;
  } catch {
    // Its own caller reports it.
  }
}

export class PageStore implements Preferences {
  // Change notification.
  version = 0;
  private listeners = new Set<() => void>();

  // Folder data.
  data: Snapshot = empty_snapshot();
  index: NoteIndex = build_note_index([]);
  timeline: Timeline = build_timeline(this.index.days);
  upcoming: string[] = [];
  config: Settings = default_settings();
  settingsSource = '{}';
  generation = 0;

  // Start and loading.
  loading = true;
  ready = false;
  error = '';
  choosing = false;
  changingRoot = false;
  hiding = false;
  visibilityChange = 0;

  toast = '';
  private toastTimer: Timer | undefined;
  private toastMs = toast_ms;
  private toastHeld = false;

  // Navigation and panels.
  mode: Mode = 'date';
  panel: Panel = '';
  settingsTab: SettingsTab = 'general';
  group = -1;
  pinFilter = '';
  tagTarget = { id: '', old: '', x: 0, y: 0 };
  entryTarget = { id: '', x: 0, y: 0 };
  date = day_text();
  earliest = add_days(this.date, -45);
  selectedDay = '';
  weekDay = '';
  target: JumpTarget = 'today';
  jumpNo = 0;
  dayNavigation = 0;

  // Display preferences, each stored under its own name.
  hideCompleted = read_preference('hideCompleted');
  single = read_preference('single');
  height = read_preference('height');
  size = read_preference('size');
  sticky = read_preference('sticky');
  bottomHandle = read_preference('bottomHandle');
  autoLink = read_preference('autoLink');
  hoverPreview = read_preference('hoverPreview');
  language: LanguagePreference = default_language();

  // Native status.
  key = '';
  downRegistered = false;
  login = 0;

  // Focus state.
  concentration: FocusTracker = empty_focus_tracker();
  completed: Completion | null = null;
  completionTimer: Timer | undefined;
  focusLog: Interval[] = [];
  focusFilter = '';
  focusSelection = '';
  focusPeriod = '';
  focusTab: 'week' | 'month' | 'tags' = 'week';
  focusError = '';
  private focusLogTimer: Timer | undefined;

  // Editing state.
  draft = '';
  draftKey = 0;
  sending = false;
  saving = false;
  session: EditSession | null = null;
  quick: EditorView | null = null;
  note: EditorView | null = null;
  selected = '';
  taskBusy = new Set<string>();
  deleted: TrashEntry[] = [];
  writeTimer: Timer | undefined;
  // A change waits for its recovery record.
  recoverDue = false;
  // The key of the session whose last save failed for another reason than a conflict.
  failedSave = '';
  opening = 0;
  pendingSend: Promise<unknown> | undefined;
  pendingLink: Promise<unknown> | undefined;

  // Queue and refresh.
  private writes = new WriteQueue();
  private refreshTimer: Timer | undefined;
  refreshing = false;

  private started = false;
  private openingRoot = false;

  constructor() {
    resolve_language(this.language);
  }

  // ---- Notification -------------------------------------------------------------

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }

  // ---- Getters --------------------------------------------------------------------

  get root(): string {
    return this.data.root;
  }

  get docs(): Doc[] {
    return this.data.docs;
  }

  get captureDay(): string {
    return this.mode === 'date' && this.selectedDay > this.date ? this.selectedDay : this.date;
  }

  get futureDays(): string[] {
    return this.upcoming;
  }

  get dueByDay(): Timeline['dueByDay'] {
    return this.timeline.dueByDay;
  }

  get shortcut(): string {
    return this.key;
  }

  get tags(): string[] {
    return this.config.registeredTags;
  }

  // The user's groups, then the implicit group of registered tags that no group holds.
  get groupViews(): TagGroup[] {
    return group_views(this.config.registeredTags, this.config.groups);
  }

  get visibleTags(): string[] {
    return this.groupViews[this.group]?.tags ?? this.config.registeredTags;
  }

  get pins(): Entry[] {
    return pinned_entries(this.index, this.config.pins);
  }

  // ---- Toasts ---------------------------------------------------------------------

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

  private clearToast(): void {
    clearTimeout(this.toastTimer);
    this.toastTimer = undefined;
    this.toast = '';
  }

  // ---- Commands, storage and the write queue --------------------------------------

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

  // ---- Language -------------------------------------------------------------------

  // Never rejects: the page's own texts switch whether or not the native side follows.
  async syncLanguage(): Promise<void> {
    const language: Language = resolve_language(this.language);
    try {
      await invoke('set_language', { language });
    } catch (error) {
      this.report(error);
    }
  }

  async setLanguage(preference: LanguagePreference): Promise<void> {
    this.language = preference;
    this.writeStored('language', preference);
    await this.syncLanguage();
    this.changed();
    // The views render anew in the other language: the login switch shows the entry's
    // state as it is now, not the one read when the settings opened.
    if (this.panel === 'settings') await this.readLogin();
  }

  // ---- Start-up -------------------------------------------------------------------

  async start(): Promise<void> {
    if (this.started) return;
    this.started = true;
    await this.syncLanguage();
    on_window('languagechange', () => {
      if (this.language === 'system') void this.syncLanguage().then(() => this.changed());
    });
    await Promise.all([
      listen('summon', () => this.show()),
      listen('toggle-visible', () => (this.hiding ? this.show() : void this.dismiss())),
      listen('dismiss', () => void this.dismiss()),
      listen<string>('focus-control', (action) => this.focusAction(action)),
      listen('focus-log-change', () => this.scheduleFocusLogRead()),
      listen('request-quit', () => void this.dismiss(true)),
      listen('vault-change', () => this.scheduleRefresh()),
      listen('settings-change', () => void this.syncSettings().catch((error) => this.report(error))),
    ]);
    on_window('focus', () => {
      this.tick();
      this.scheduleRefresh();
    });
    on_window('blur', () => {
      this.storeDueRecover();
      this.blurHide();
    });
    on_window('pagehide', () => this.storeDueRecover());
    setInterval(() => this.tick(), tick_interval_ms);
    setInterval(() => {
      if (document_has_focus() && this.root) this.scheduleRefresh();
    }, refresh_interval_ms);
    invoke('height', { value: this.height }).catch((error) => this.report(error));
    this.key = await invoke<unknown>('shortcut').then(
      (key) => (typeof key === 'string' ? key : ''),
      () => '',
    );
    this.downRegistered = await invoke<unknown>('down_registered').then(
      (registered) => registered === true,
      () => false,
    );
    await this.openRoot('last');
    this.ready = true;
    if (!this.key) this.notify(translate('喚起快捷鍵與其他 App 衝突，請在設定中更換'), warning_toast_ms);
    else if (!this.downRegistered) this.notify(shortcut_label(down_shortcut) + translate(' 已被占用，仍可使用原本的快捷鍵'), warning_toast_ms);
    else this.changed();
  }

  private show(): void {
    this.visibilityChange += 1;
    this.hiding = false;
    void this.slideDrawer(true);
    this.tick();
    this.weekDay = '';
    if (this.mode !== 'tags') {
      if (this.mode === 'date') this.pinFilter = '';
      this.jump('today');
    }
    this.retryFocus();
    this.focus();
    this.scheduleRefresh();
    this.changed();
  }

  private scheduleFocusLogRead(): void {
    clearTimeout(this.focusLogTimer);
    this.focusLogTimer = setTimeout(() => {
      this.focusLogTimer = undefined;
      void this.readFocus();
    }, focus_log_delay_ms);
  }

  focus(): void {
    next_frame(() => {
      if (!this.panel) this.quick?.focus();
    });
  }

  // ---- Day rollover ---------------------------------------------------------------

  tick(): void {
    const today = day_text();
    if (today === this.date) return;
    if (this.focusPeriod === this.date) this.focusPeriod = today;
    this.splitFocusAtMidnight(local_time(today));
    this.date = today;
    this.updateUpcoming();
    if (this.weekDay) this.weekDay = today;
    this.jump('today');
  }

  private updateUpcoming(): void {
    this.upcoming = this.timeline.dates.filter((day) => day > this.date);
    if (this.selectedDay && !this.upcoming.includes(this.selectedDay)) this.selectedDay = '';
  }

  // ---- Folder data ----------------------------------------------------------------

  setData(snapshot: Snapshot): void {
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

  updateDoc(doc: Doc): void {
    this.setData({ ...this.data, docs: [doc, ...this.data.docs.filter((other) => other.path !== doc.path)] });
  }

  // ---- Opening a folder -----------------------------------------------------------

  async openRoot(mode: OpenMode): Promise<void> {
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
        const answer = await invoke<Snapshot | null>('open_root', { mode });
        if (answer) await this.adoptFolder(answer);
        else if (pausedFocus) this.focusAction('resume');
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

  private async adoptFolder(snapshot: Snapshot): Promise<void> {
    this.pauseBeforeLeaving();
    this.setData(snapshot);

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

  // Reopens the item that was left with unsaved text, and puts that text back.
  private async recoverDraft(): Promise<void> {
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

  // ---- Refreshing from disk -------------------------------------------------------

  scheduleRefresh(): void {
    clearTimeout(this.refreshTimer);
    this.refreshTimer = setTimeout(() => {
      this.refreshTimer = undefined;
      void this.refresh();
    }, refresh_delay_ms);
  }

  async refresh(force = false): Promise<void> {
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

  private differsFromIndex(docs: Doc[]): boolean {
    if (docs.length !== this.docs.length) return true;
    return docs.some((doc) => {
      const known = indexed_doc(this.index, doc.path);
      return !known || known.rev !== doc.rev || known.modified !== doc.modified || known.daily !== doc.daily;
    });
  }

  // The open note changed on disk while it had nothing unsaved: follow the file.
  private checkOpenNote(): void {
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
    void this.edit(entry, true).then(() => this.notify(translate('已載入外部變更')));
  }

  // ---- Panels, modes and navigation -----------------------------------------------

  setPanel(panel: Panel, tab?: SettingsTab): void {
    if (panel === 'tagPicker' || panel === 'entryMenu') this.clearToast();
    if (panel === 'settings') this.settingsTab = tab ?? 'general';
    this.panel = this.panel === panel && tab === undefined ? '' : panel;
    this.changed();
    if (this.panel === 'settings') void this.readLogin();
    if (!this.panel) this.focus();
  }

  // Never rejects: a failure is reported and the switch keeps what it showed.
  private async readLogin(): Promise<void> {
    try {
      this.login = await invoke<number>('login');
      this.changed();
    } catch (error) {
      this.report(error);
    }
  }

  jump(target: JumpTarget): void {
    this.dayNavigation += 1;
    if (target === 'today' || target === 'first') this.selectedDay = '';
    this.target = target;
    this.jumpNo += 1;
    this.changed();
  }

  // The rail starts 10 days before a day the user goes to at or before its first day.
  private reach(day: string): void {
    if (day <= this.earliest) this.earliest = add_days(day, -10);
  }

  async changeMode(mode: Mode, filter = '', period: string = this.date): Promise<void> {
    const crossesFocus = mode !== this.mode && (mode === 'focus' || this.mode === 'focus');
    if (this.session && crossesFocus && !(await this.closeNote())) return;
    this.mode = mode;
    this.selectedDay = '';
    this.panel = '';
    this.focusFilter = filter;
    this.focusPeriod = period;
    if (mode === 'focus') {
      this.retryFocus();
      this.reach(period);
    }
    this.jump(mode === 'tags' ? 'first' : period === this.date ? 'today' : period);
    this.focus();
  }

  focusDay(day: string): void {
    if (!day || day > this.date) return;
    this.panel = '';
    this.focusPeriod = day;
    this.reach(day);
    this.jump(day === this.date ? 'today' : day);
    this.focus();
  }

  // Jumps to a day, making its daily note first when the day lies in the future.
  async go(day: string): Promise<void> {
    if (!is_calendar_day(day) || !this.root || this.loading || this.hiding) return;
    const navigation = ++this.dayNavigation;
    const root = this.root;
    const overtaken = () => navigation !== this.dayNavigation || root !== this.root;
    if (!(await this.closeNote()) || overtaken()) return;
    if (day > this.date && day_files(this.index, day).length === 0) {
      try {
        await this.enqueue(async () => {
          if (overtaken() || this.loading) return;
          const doc = await this.call<Doc>('ensure_day', { day });
          if (root === this.root && !this.loading) this.updateDoc(doc);
        });
      } catch (failure) {
        this.report(failure);
        return;
      }
    }
    if (overtaken() || this.loading || this.hiding) return;
    this.mode = 'date';
    this.panel = '';
    this.pinFilter = '';
    this.selectedDay = day > this.date ? day : '';
    this.reach(day);
    this.jump(day === this.date ? 'today' : day);
    this.focus();
  }

  openDay(day: string): void {
    const files = day_files(this.index, day);
    if (files.length === 1) {
      void this.edit(files[0]);
    } else if (files.length > 1) {
      this.target = day;
      this.setPanel('dayFiles');
    }
  }

  // ---- Preferences and native settings --------------------------------------------

  pref<K extends PreferenceName>(name: K, value: Preferences[K]): void {
    if (name === 'hideCompleted') this.animateListMoves();
    (this as Preferences)[name] = value;
    this.writeStored(name, value);
    if (name === 'height') invoke('height', { value }).catch((error) => this.report(error));
    if (name === 'single') this.jump(this.mode === 'tags' ? 'first' : 'today');
    this.changed();
  }

  // The native error text is not shown: the user only needs to pick another combination.
  async setKey(accelerator: string): Promise<void> {
    try {
      this.key = await invoke<string>('shortcut', { key: accelerator });
      this.downRegistered = await invoke<boolean>('down_registered');
      this.changed();
    } catch {
      this.notify(translate('這組快捷鍵無法使用，請換一組'));
    }
  }

  async setLogin(): Promise<void> {
    try {
      this.login = await invoke<number>('login', { enable: this.login !== 1 });
      this.changed();
      if (this.login === 2) this.notify(translate('請確認桌面環境會啟動 ~/.config/autostart 中的項目'));
    } catch (error) {
      this.report(error);
    }
  }

  handleArgs(): { handle: boolean; focus: Focus | null } {
    return { handle: this.bottomHandle, focus: this.focusDisplay };
  }

  // ---- Settings and tags (settings_tags.ts) ---------------------------------------

  loadSettings(text: string): Promise<LoadedSettings> {
    return load_settings(this, text);
  }

  syncSettings(): Promise<void> {
    return sync_settings(this);
  }

  configure(next: Settings): Promise<boolean> {
    return configure(this, next);
  }

  registerTags(names: readonly string[]): Promise<void> {
    return register_tags(this, names);
  }

  pin(id: string): Promise<void> {
    return pin(this, id);
  }

  changeGroups(groups: TagGroup[], registeredTags: string[], selected: number): Promise<boolean> {
    return change_groups(this, groups, registeredTags, selected);
  }

  setDailyFolder(name: string): Promise<boolean> {
    return set_daily_folder(this, name);
  }

  setTagColor(tag: string, color: string): Promise<boolean> {
    return set_tag_color(this, tag, color);
  }

  showTagColor(tag: string, color: string): void {
    show_tag_color(this, tag, color);
  }

  // ---- Focus (focus.ts) -------------------------------------------------------------

  get focusDisplay(): Focus | null {
    return focus_display(this);
  }

  beginFocus(id: string): Promise<void> {
    return begin_focus(this, id);
  }

  focusAction(action: unknown): void {
    focus_action(this, action);
  }

  // Before quitting and after another folder was opened.
  pauseBeforeLeaving(): void {
    this.focusAction('pause');
    this.clearCompletion();
  }

  clearCompletion(): void {
    clear_completion(this);
  }

  saveFocus(): void {
    save_focus(this);
  }

  writeFocus(): void {
    write_focus(this);
  }

  readFocus(): Promise<void> {
    return read_focus(this);
  }

  retryFocus(): void {
    retry_focus(this);
  }

  refreshHandle(): void {
    refresh_handle(this);
  }

  restoreFocus(): FocusTracker {
    return restore_focus(this);
  }

  focusRunning(): boolean {
    return this.concentration.active?.since != null;
  }

  splitFocusAtMidnight(midnight: number): void {
    split_focus_at_midnight(this, midnight);
  }

  dropVanishedFocus(): void {
    drop_vanished_focus(this);
  }
}

export { preference_defaults } from './drawer';

// The editing, entry-action and drawer members are methods of their own modules, joined to
// the class here rather than forwarded one by one.
export interface PageStore extends EditingMembers, EntryActionMembers, DrawerMembers {}
Object.assign(PageStore.prototype, editing_members, entry_action_members, drawer_members);
