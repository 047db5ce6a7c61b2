// The side pane's place at the end of the desk: one column wide and always there, so the
// rail keeps its width whatever the pane shows.
import type { PageStore } from '../store/page_store';

export function SidePaneSlot({ store: _store }: { store: PageStore }) {
  return <section class="column pane" />;
}
