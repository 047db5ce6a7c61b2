// The side pane's place at the end of the desk: one column wide and always there, so the
// rail keeps its width whatever the pane shows. The open note shows here.
import type { FocusSummary } from '../model';
import type { PageStore } from '../store/page_store';
import { NotePane } from './note_pane';
import { SettingsPanel } from './settings_panel';

export function SidePaneSlot({ store }: { store: PageStore; summary: FocusSummary }) {
  if (store.panel === 'settings') return <SettingsPanel store={store} />;
  return (
    <section class="column pane">
      {store.session && <NotePane store={store} session={store.session} />}
    </section>
  );
}
