// The mode menu under the capture bar's mode button, and an entry's context menu.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { translate } from '../i18n/messages';
import { key_label } from '../i18n/key_labels';
import { is_daily_entry, resolve_link_entry } from '../model';
import { format_clock } from '../time/durations';
import { entry_menu_place, mode_menu_place } from '../model/placement';
import { indexed_entry } from '../store/note_model';
import type { Mode, PageStore } from '../store/page_store';
import { Icon, type IconName } from './icon';
import { OverlayLayer } from './overlay_layer';
import { menu_move } from './panel_keys';

const mode_button = '.capture .mode';

const modes: ReadonlyArray<{ mode: Mode; name: string; icon: IconName; key: string }> = [
  { mode: 'date', name: '日期', icon: 'calendar', key: 'Ctrl+1' },
  { mode: 'tags', name: '標籤', icon: 'tag', key: 'Ctrl+2' },
  { mode: 'focus', name: '專注紀錄', icon: 'timer', key: 'Ctrl+3' },
];

const window_size = () => ({ width: innerWidth, height: innerHeight });

export function ModeMenu({ store }: { store: PageStore }) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState(() => {
    const rect = document.querySelector(mode_button)?.getBoundingClientRect();
    return mode_menu_place(rect ?? { left: 14, right: 44, top: 8, bottom: 38 }, window_size());
  });

  useEffect(() => {
    const measure = () => {
      const rect = document.querySelector(mode_button)?.getBoundingClientRect();
      if (rect) setPlace(mode_menu_place(rect, window_size()));
    };
    addEventListener('resize', measure);
    box.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
    return () => removeEventListener('resize', measure);
  }, []);

  const groups = store.mode === 'tags' ? store.groupViews : [];
  return (
    <OverlayLayer store={store} kind="modes">
      <div
        ref={box}
        class="popover"
        role="menu"
        aria-label={translate('切換檢視')}
        style={{ position: 'absolute', left: `${place.left}px`, top: `${place.top}px`, maxHeight: `${place.maxHeight}px` }}
        onKeyDown={(event) => menu_move(event, box.current)}
      >
        {modes.map((item) => {
          const current = store.mode === item.mode;
          return (
            <button
              type="button"
              role="menuitemradio"
              aria-checked={current}
              class={current ? 'current' : undefined}
              onClick={() => void store.changeMode(item.mode)}
            >
              <Icon name={item.icon} class={current ? 'duotone' : undefined} />
              <span>{translate(item.name)}</span>
              {current && <Icon name="check" class="mark" />}
              <span class="key">{key_label(item.key)}</span>
            </button>
          );
        })}
        {store.mode === 'tags' && (
          <div role="group" aria-label={translate('標籤組')} class="mode-groups">
            <h3>{translate('標籤組')}</h3>
            {[translate('所有標籤'), ...groups.map((group) => group.name)].map((name, i) => (
              <button
                type="button"
                role="menuitemradio"
                aria-checked={store.group === i - 1}
                onClick={() => {
                  store.group = i - 1;
                  void store.changeMode('tags');
                }}
              >
                <span>{name}</span>
                {store.group === i - 1 && <Icon name="check" class="mark" />}
              </button>
            ))}
            <button type="button" role="menuitem" onClick={() => store.setPanel('groups')}>
              <Icon name="plus" />
              <span>{translate('管理標籤組')}</span>
            </button>
          </div>
        )}
      </div>
    </OverlayLayer>
  );
}

interface MenuItem {
  label: string;
  icon: IconName;
  go: () => void;
}

function entry_items(store: PageStore): MenuItem[] {
  const id = store.entryTarget.id;
  const entry = indexed_entry(store.index, id);
  const target = entry ? resolve_link_entry(store.index, entry).id : id;
  const active = store.concentration.active;
  const close_then = (go: () => void) => () => {
    store.escape();
    go();
  };
  const items: MenuItem[] = [];
  if (active && active.id === target) {
    const running = active.since != null;
    items.push({
      label: translate(running ? '暫停專注' : '繼續專注'),
      icon: running ? 'pause' : 'play',
      go: close_then(() => store.focusAction(running ? 'pause' : 'resume')),
    });
    items.push({ label: translate('完成專注'), icon: 'check', go: close_then(() => store.focusAction('finish')) });
  } else {
    const parked = store.concentration.parked[target];
    const label = parked
      ? `${translate('繼續專注')} ${format_clock(parked.elapsed)}`
      : translate(active ? '切換專注到此項目' : '開始專注');
    items.push({ label, icon: 'timer', go: () => void store.beginFocus(id) });
  }
  if (entry && is_daily_entry(entry) && entry.link === undefined) {
    items.push({ label: translate('轉成 WikiLink'), icon: 'link', go: () => void store.convertToWiki(id) });
  }
  return items;
}

export function EntryMenu({ store }: { store: PageStore }) {
  const box = useRef<HTMLDivElement>(null);
  const items = entry_items(store);
  const place = entry_menu_place(store.entryTarget, items.length, window_size());

  useLayoutEffect(() => box.current?.querySelector<HTMLElement>('button')?.focus(), []);

  return (
    <OverlayLayer
      store={store}
      kind="entry-menu"
      onContextMenu={(event) => {
        event.preventDefault();
        if (event.target === event.currentTarget) store.escape();
      }}
    >
      <div
        ref={box}
        class="popover"
        role="menu"
        aria-label={translate('便條操作')}
        style={{ position: 'absolute', left: `${place.left}px`, top: `${place.top}px` }}
        onKeyDown={(event) => menu_move(event, box.current)}
      >
        {items.map((item) => (
          <button type="button" role="menuitem" onClick={item.go}>
            <Icon name={item.icon} />
            <span>{item.label}</span>
          </button>
        ))}
      </div>
    </OverlayLayer>
  );
}
