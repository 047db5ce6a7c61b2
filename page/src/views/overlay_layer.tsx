// The full-window layer every overlay stands on, and the dialog box with its title and
// close button. A press on the layer itself, outside the box, closes the overlay.
import type { ComponentChildren, JSX } from 'preact';
import { translate } from '../i18n/messages';
import type { PageStore } from '../store/page_store';
import { Icon } from './icon';

interface LayerProps {
  store: PageStore;
  kind: string;
  // While set, a press outside does nothing (a save is under way).
  held?: boolean;
  style?: JSX.CSSProperties;
  onContextMenu?: (event: MouseEvent) => void;
  children: ComponentChildren;
}

export function OverlayLayer({ store, kind, held = false, style, onContextMenu, children }: LayerProps) {
  return (
    <div
      class={`overlay ${kind}`}
      style={style}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !held) store.escape();
      }}
      onContextMenu={onContextMenu}
    >
      {children}
    </div>
  );
}

export function Dialog({ store, kind, title, children }: { store: PageStore; kind: string; title: string; children: ComponentChildren }) {
  const close = translate('關閉');
  return (
    <OverlayLayer store={store} kind={kind}>
      <div class="popover dialog" role="dialog" aria-label={title}>
        <header class="dialog-head">
          <h2>{title}</h2>
          <button type="button" class="close" title={close} aria-label={close} onClick={() => store.escape()}>
            <Icon name="close" />
          </button>
        </header>
        {children}
      </div>
    </OverlayLayer>
  );
}
