// The side pane's place at the end of the desk: one column wide and always there, so the
// rail keeps its width whatever the pane shows.
import type { FocusSummary } from '../model';
import type { PageStore } from '../store/page_store';

export function SidePaneSlot(_props: { store: PageStore; summary: FocusSummary }) {
  return <section class="column pane" />;
}
