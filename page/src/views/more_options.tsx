// The "⋯" button that ends every side-pane header and opens the pane actions menu.
import { translate } from '../i18n/messages';
import type { PageStore } from '../store/page_store';
import { Icon } from './icon';

export function MoreOptionsButton({ store }: { store: PageStore }) {
  const label = translate('更多選項');
  return (
    <button
      type="button"
      class="pane-more"
      title={label}
      aria-label={label}
      aria-haspopup="menu"
      aria-expanded={store.panel === 'paneActions'}
      data-filtered={store.hideCompleted ? '' : undefined}
      onClick={() => store.setPanel('paneActions')}
    >
      <Icon name="more" />
    </button>
  );
}
