// The store's members for the folder's settings file and its tags. The page owns the
// file's content: it is read and checked here, changed optimistically, and written back
// whole through the write queue, naming the text it expects on disk so that a change
// made elsewhere is refused rather than overwritten.
import { pick_language_text } from '../i18n/messages';
import {
  add_valid_tags,
  default_settings,
  group_views,
  pinned_entries,
  clean_tag_colors,
  read_settings,
  settings_text,
  tag_palette,
  type Settings,
  type TagGroup,
} from '../model';
import { whole_store, type Store } from './core';
import type { Entry } from './note_model';

export interface LoadedSettings {
  config: Settings;
  source: string;
}

// The palette's default colour takes the tag's colour away.
function with_tag_color(config: Settings, tag: string, color: string): Settings {
  const key = tag.normalize('NFC');
  const others = Object.entries(config.tagColors).filter(([name]) => name !== key);
  const removes = color.toLowerCase() === tag_palette[0].color;
  const colors = Object.fromEntries(removes ? others : [...others, [key, color]]);
  return { ...config, tagColors: clean_tag_colors(colors) };
}

export class SettingsConcern {
  config: Settings = default_settings();
  // The settings file's text as last read or written: a write names it as expected.
  settingsSource = '{}';

  get tags(): string[] {
    return this.config.registeredTags;
  }

  // The user's groups, then the implicit group of registered tags that no group holds.
  get groupViews(): TagGroup[] {
    return group_views(this.config.registeredTags, this.config.groups);
  }

  get visibleTags(): string[] {
    return this.groupViews[whole_store(this).group]?.tags ?? this.config.registeredTags;
  }

  get pins(): Entry[] {
    return pinned_entries(whole_store(this).index, this.config.pins);
  }

  // Rejects with the message to show. Old tag groups move into the registry once, by a
  // direct write with a backup (callers have already waited for the queue).
  async loadSettings(this: Store, text: string): Promise<LoadedSettings> {
    const read = read_settings(text);
    if (!read.ok) throw new Error(read.error);
    const { config, migration } = read.value;
    if (migration === null) return { config, source: text };
    const written = await this.call<unknown>('settings', { json: migration, migrationFrom: text });
    return { config, source: typeof written === 'string' ? written : migration };
  }

  // Re-reads the settings file when its text changed since it was last read or written.
  async syncSettings(this: Store): Promise<void> {
    await this.idle();
    if (!this.root || this.changingRoot || this.panel === 'groups') return;
    const config = this.config;
    const text = await this.call<unknown>('settings');
    if (typeof text !== 'string') return;
    if (text === this.settingsSource || this.config !== config || this.changingRoot) return;
    const groupName = this.group >= 0 ? this.groupViews[this.group]?.name : undefined;
    const loaded = await this.loadSettings(text);
    if (this.config !== config || this.changingRoot) return;
    this.settingsSource = loaded.source;
    this.config = loaded.config;
    this.group = groupName === undefined ? -1 : this.groupViews.findIndex((view) => view.name === groupName);
    if (this.pinFilter && !this.config.registeredTags.includes(this.pinFilter)) this.pinFilter = '';
    this.changed();
  }

  // Shows `next` at once and writes it after every earlier write. A refused write puts
  // back what was shown before, unless a newer change replaced it meanwhile, and reads the
  // file again soon.
  async configure(this: Store, next: Settings): Promise<boolean> {
    const previous = this.config;
    const root = this.root;
    this.config = next;
    this.changed();
    try {
      const written = await this.enqueue(async () => {
        // The folder changed before the write came up: these settings were another folder's.
        if (this.root !== root) return false;
        const expected = this.settingsSource;
        const json = settings_text(next, expected);
        const answer = await this.call<unknown>('settings', { json, expected });
        if (this.root === root) this.settingsSource = typeof answer === 'string' ? answer : json;
        return true;
      });
      return written;
    } catch (failure) {
      if (this.config === next) {
        this.config = previous;
        this.changed();
      }
      this.scheduleRefresh();
      this.report(failure);
      return false;
    }
  }

  async registerTags(this: Store, names: readonly string[]): Promise<void> {
    const registered = this.config.registeredTags;
    const next = add_valid_tags(registered, names);
    if (next !== registered) await this.configure({ ...this.config, registeredTags: next });
  }

  // Pins an entry first, or unpins it.
  async pin(this: Store, id: string): Promise<void> {
    this.animateListMoves();
    const pins = this.config.pins;
    await this.configure({ ...this.config, pins: pins.includes(id) ? pins.filter((p) => p !== id) : [id, ...pins] });
  }

  async changeGroups(this: Store, groups: TagGroup[], registeredTags: string[], selected: number): Promise<boolean> {
    const written = await this.configure({ ...this.config, groups, registeredTags });
    if (!written) return false;
    if (this.pinFilter && !registeredTags.includes(this.pinFilter)) this.pinFilter = '';
    if (this.panel === 'groups') {
      this.group = selected;
      await this.changeMode('tags');
    } else {
      this.changed();
    }
    return true;
  }

  // The earlier daily folders stay readable: the old one goes first into the history.
  async setDailyFolder(this: Store, name: string): Promise<boolean> {
    if (!(await this.flush())) return false;
    const { dailyFolder, dailyHistory } = this.config;
    if (name === dailyFolder) return true;
    const history = [...new Set([dailyFolder, ...dailyHistory])].filter((folder) => folder !== name);
    const written = await this.configure({ ...this.config, dailyFolder: name, dailyHistory: history });
    if (written) {
      await this.refresh();
      this.notify(pick_language_text(`每日筆記將寫入「${name}」`, `Daily notes will be saved in “${name}”.`));
    }
    return written;
  }


  setTagColor(this: Store, tag: string, color: string): Promise<boolean> {
    return this.configure(with_tag_color(this.config, tag, color));
  }

  // A colour on its way through a drag of the picker: shown everywhere, written later by
  // `set_tag_color`.
  showTagColor(this: Store, tag: string, color: string): void {
    this.config = with_tag_color(this.config, tag, color);
    this.changed();
  }
}

declare module './core' {
  interface Store extends SettingsConcern {}
}
