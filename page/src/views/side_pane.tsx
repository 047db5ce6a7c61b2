// The side pane: the desk's fixed last column, one column wide and always there so the
// rail keeps its width. It shows, chosen afresh at every render, the settings, the focus
// statistics, the week pane, the pins pane or the open note.
import { useRef } from 'preact/hooks';
import type { Entry } from '../model';
import type { FocusSummary } from '../model/focus_summary';
import type { PageStore } from '../store/page_store';
import { EntryRow } from './entry_row';
import { FocusStats } from './focus_stats';
import { NotePane } from './note_pane';
import { PinsPane, type ScrollMemory } from './pins_pane';
import { SettingsPanel } from './settings_panel';
import { WeekPane } from './week_pane';

function content(store: PageStore, summary: FocusSummary, memory: ScrollMemory) {
  if (store.session) return <NotePane store={store} summary={summary} />;
  if (store.mode === 'focus') return <FocusStats store={store} summary={summary} />;
  if (store.weekDay) {
    const pins = new Set(store.config.pins);
    const rows = (entries: readonly Entry[]) =>
      entries.map((entry) => <EntryRow key={entry.id} store={store} entry={entry} tag="" pinned={pins.has(entry.id)} omit="" />);
    return <WeekPane store={store} rows={rows} />;
  }
  return <PinsPane store={store} memory={memory} />;
}

export function SidePane({ store, summary }: { store: PageStore; summary: FocusSummary }) {
  // The pins pane's scroll places outlive the pane while other content stands here.
  const memory = useRef<ScrollMemory>({ tag: '', top: 0, left: 0 });
  if (store.panel === 'settings') {
    store.note = null;
    return <SettingsPanel store={store} />;
  }
  return <section class="column pane">{content(store, summary, memory.current)}</section>;
}
