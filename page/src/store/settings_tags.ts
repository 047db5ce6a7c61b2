// The store's members for the folder's settings file and its tags. The page owns the
// file's content: it is read and checked here, changed optimistically, and written back
// whole through the write queue, naming the text it expects on disk so that a change
// made elsewhere is refused rather than overwritten.
import { pick_language_text } from '../i18n/messages';
import {
  add_valid_tags,
  clean_tag_colors,
  read_settings,
  settings_text,
  tag_palette,
  type Settings,
  type TagGroup,
} from '../model';
import type { PageStore } from './page_store';

export interface LoadedSettings {
  config: Settings;
  source: string;
}

// Rejects with the message to show. Old tag groups move into the registry once, by a
// direct write with a backup (callers have already waited for the queue).
export async function load_settings(store: PageStore, text: string): Promise<LoadedSettings> {
  const read = read_settings(text);
  if (!read.ok) throw new Error(read.error);
  const { config, migration } = read.value;
  if (migration === null) return { config, source: text };
  const written = await store.call<unknown>('settings', { json: migration, migrationFrom: text });
  return { config, source: typeof written === 'string' ? written : migration };
}

// Re-reads the settings file when its text changed since it was last read or written.
export async function sync_settings(store: PageStore): Promise<void> {
  await store.idle();
  if (!store.root || store.changingRoot || store.panel === 'groups') return;
  const config = store.config;
  const text = await store.call<unknown>('settings');
  if (typeof text !== 'string') return;
  if (text === store.settingsSource || store.config !== config || store.changingRoot) return;
  const groupName = store.group >= 0 ? store.groupViews[store.group]?.name : undefined;
  const loaded = await load_settings(store, text);
  if (store.config !== config || store.changingRoot) return;
  store.settingsSource = loaded.source;
  store.config = loaded.config;
  store.group = groupName === undefined ? -1 : store.groupViews.findIndex((view) => view.name === groupName);
  if (store.pinFilter && !store.config.registeredTags.includes(store.pinFilter)) store.pinFilter = '';
  store.changed();
}

// Shows `next` at once and writes it after every earlier write. A refused write puts
// back what was shown before, unless a newer change replaced it meanwhile, and reads the
// file again soon.
export async function configure(store: PageStore, next: Settings): Promise<boolean> {
  const previous = store.config;
  const root = store.root;
  store.config = next;
  store.changed();
  try {
    const written = await store.enqueue(async () => {
      // The folder changed before the write came up: these settings were another folder's.
      if (store.root !== root) return false;
      const expected = store.settingsSource;
      const json = settings_text(next, expected);
      const answer = await store.call<unknown>('settings', { json, expected });
      if (store.root === root) store.settingsSource = typeof answer === 'string' ? answer : json;
      return true;
    });
    return written;
  } catch (failure) {
    if (store.config === next) {
      store.config = previous;
      store.changed();
    }
    store.scheduleRefresh();
    store.report(failure);
    return false;
  }
}

export async function register_tags(store: PageStore, names: readonly string[]): Promise<void> {
  const registered = store.config.registeredTags;
  const next = add_valid_tags(registered, names);
  if (next !== registered) await configure(store, { ...store.config, registeredTags: next });
}

// Pins an entry first, or unpins it.
export async function pin(store: PageStore, id: string): Promise<void> {
  store.animateListMoves();
  const pins = store.config.pins;
  await configure(store, { ...store.config, pins: pins.includes(id) ? pins.filter((p) => p !== id) : [id, ...pins] });
}

export async function change_groups(
  store: PageStore,
  groups: TagGroup[],
  registeredTags: string[],
  selected: number,
): Promise<boolean> {
  const written = await configure(store, { ...store.config, groups, registeredTags });
  if (!written) return false;
  if (store.pinFilter && !registeredTags.includes(store.pinFilter)) store.pinFilter = '';
  if (store.panel === 'groups') {
    store.group = selected;
    await store.changeMode('tags');
  } else {
    store.changed();
  }
  return true;
}

// The earlier daily folders stay readable: the old one goes first into the history.
export async function set_daily_folder(store: PageStore, name: string): Promise<boolean> {
  if (!(await store.flush())) return false;
  const { dailyFolder, dailyHistory } = store.config;
  if (name === dailyFolder) return true;
  const history = [...new Set([dailyFolder, ...dailyHistory])].filter((folder) => folder !== name);
  const written = await configure(store, { ...store.config, dailyFolder: name, dailyHistory: history });
  if (written) {
    await store.refresh();
    store.notify(pick_language_text(`每日筆記將寫入「${name}」`, `Daily notes will be saved in “${name}”.`));
  }
  return written;
}

// The palette's default colour takes the tag's colour away.
function with_tag_color(config: Settings, tag: string, color: string): Settings {
  const key = tag.normalize('NFC');
  const others = Object.entries(config.tagColors).filter(([name]) => name !== key);
  const removes = color.toLowerCase() === tag_palette[0].color;
  const colors = Object.fromEntries(removes ? others : [...others, [key, color]]);
  return { ...config, tagColors: clean_tag_colors(colors) };
}

export function set_tag_color(store: PageStore, tag: string, color: string): Promise<boolean> {
  return configure(store, with_tag_color(store.config, tag, color));
}

// A colour on its way through a drag of the picker: shown everywhere, written later by
// `set_tag_color`.
export function show_tag_color(store: PageStore, tag: string, color: string): void {
  store.config = with_tag_color(store.config, tag, color);
  store.changed();
}
