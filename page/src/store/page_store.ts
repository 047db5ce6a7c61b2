// The page's one state object, as the views see it. Each concern keeps its state and its
// members in a module of its own, one class each, standing on the primitives of core.ts
// (notification, toasts, `call`, storage, the write queue); this module only joins them.
// A store's fields are each concern's fields, made anew for every store, and its methods
// and getters are the concerns' methods and getters, put on the one prototype.
import { StoreCore, type Store } from './core';
import { DrawerConcern } from './drawer';
import { EditingConcern } from './editing';
import { EntryActionsConcern } from './entry_actions';
import { FocusConcern } from './focus';
import { FolderConcern } from './folder';
import { NavigationConcern } from './navigation';
import { SettingsConcern } from './settings_tags';
import { StartConcern } from './start';

const concerns = [
  StartConcern,
  FolderConcern,
  NavigationConcern,
  DrawerConcern,
  SettingsConcern,
  FocusConcern,
  EditingConcern,
  EntryActionsConcern,
] as const;

export class PageStore extends StoreCore {
  constructor() {
    super();
    for (const Concern of concerns) Object.assign(this, new Concern());
  }
}

export interface PageStore extends Store {}

for (const Concern of concerns) {
  const { constructor: _, ...members } = Object.getOwnPropertyDescriptors(Concern.prototype);
  // Two concerns with a member of the same name would leave only the later one.
  const taken = Object.keys(members).filter((name) => name in PageStore.prototype);
  if (taken.length > 0) throw new Error(`store members defined twice: ${taken.join(', ')}`);
  Object.defineProperties(PageStore.prototype, members);
}

export { error_toast_ms, toast_ms, warning_toast_ms, type NotesCommand } from './core';
export { preference_defaults, type PreferenceName, type Preferences } from './drawer';
export type { EditSession } from './editing';
export type { OpenMode } from './folder';
export type { JumpTarget, Mode, Panel, SettingsTab } from './navigation';
