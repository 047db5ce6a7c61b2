// The strip above the desk: the height handle and the capture bar (the focus pill joins
// it while a focus is shown or the bottom handle is on).
import { useRef } from 'preact/hooks';
import { translate } from '../i18n/messages';
import { preference_defaults, type PageStore } from '../store/page_store';
import { CaptureBar } from './capture_bar';
import { FocusPill } from './focus_pill';

const MIN_HEIGHT = 24;
const MAX_HEIGHT = 60;

// Dragging up makes the drawer taller: the height is a percentage of the screen.
export function dragged_height(startHeight: number, startY: number, y: number, available: number): number {
  const next = Math.round(startHeight + ((startY - y) * 100) / available);
  return Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, next));
}

function HeightHandle({ store }: { store: PageStore }) {
  const drag = useRef<{ y: number; height: number } | null>(null);
  const label = translate('拖曳調整高度，連按兩下恢復預設');
  return (
    <div
      class="handle"
      title={label}
      onPointerDown={(event) => {
        drag.current = { y: event.screenY, height: store.height };
        (event.currentTarget as HTMLElement).setPointerCapture(event.pointerId);
      }}
      onPointerMove={(event) => {
        const start = drag.current;
        if (!start) return;
        const available = window.screen?.availHeight || window.innerHeight;
        const height = dragged_height(start.height, start.y, event.screenY, available);
        if (height !== store.height) store.pref('height', height);
      }}
      onLostPointerCapture={() => {
        drag.current = null;
      }}
      onDblClick={() => store.pref('height', preference_defaults.height)}
    />
  );
}

export function TopBar({ store }: { store: PageStore }) {
  const cls = store.focusDisplay ? 'top with-focus' : store.bottomHandle ? 'top with-handle' : 'top';
  return (
    <header class={cls}>
      <FocusPill store={store} />
      <HeightHandle store={store} />
      <CaptureBar store={store} />
    </header>
  );
}
