// The store's members for where the user is: the view mode, the open panel, the day the
// rail shows and jumps to, and the day rolling over at midnight.
import { day_files, add_days, day_text, is_calendar_day, local_time } from './note_model';
import type { Store } from './core';
import type { Doc } from './types';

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
export type JumpTarget = 'today' | 'first' | string;

export class NavigationConcern {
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

  get captureDay(): string {
    return this.mode === 'date' && this.selectedDay > this.date ? this.selectedDay : this.date;
  }

  setPanel(this: Store, panel: Panel, tab?: SettingsTab): void {
    if (panel === 'tagPicker' || panel === 'entryMenu') this.clearToast();
    if (panel === 'settings') this.settingsTab = tab ?? 'general';
    this.panel = this.panel === panel && tab === undefined ? '' : panel;
    this.changed();
    if (this.panel === 'settings') void this.readLogin();
    if (!this.panel) this.focus();
  }

  jump(this: Store, target: JumpTarget): void {
    this.dayNavigation += 1;
    if (target === 'today' || target === 'first') this.selectedDay = '';
    this.target = target;
    this.jumpNo += 1;
    this.changed();
  }

  // The rail starts 10 days before a day the user goes to at or before its first day.
  reach(day: string): void {
    if (day <= this.earliest) this.earliest = add_days(day, -10);
  }

  async changeMode(this: Store, mode: Mode, filter = '', period: string = this.date): Promise<void> {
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

  focusDay(this: Store, day: string): void {
    if (!day || day > this.date) return;
    this.panel = '';
    this.focusPeriod = day;
    this.reach(day);
    this.jump(day === this.date ? 'today' : day);
    this.focus();
  }

  // Jumps to a day, making its daily note first when the day lies in the future.
  async go(this: Store, day: string): Promise<void> {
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

  openDay(this: Store, day: string): void {
    const files = day_files(this.index, day);
    if (files.length === 1) {
      void this.edit(files[0]);
    } else if (files.length > 1) {
      this.target = day;
      this.setPanel('dayFiles');
    }
  }

  // ---- Day rollover ---------------------------------------------------------------

  tick(this: Store): void {
    const today = day_text();
    if (today === this.date) return;
    if (this.focusPeriod === this.date) this.focusPeriod = today;
    this.splitFocusAtMidnight(local_time(today));
    this.date = today;
    this.updateUpcoming();
    if (this.weekDay) this.weekDay = today;
    this.jump('today');
  }
}

declare module './core' {
  interface Store extends NavigationConcern {}
}
