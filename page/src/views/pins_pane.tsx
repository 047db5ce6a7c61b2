// The pins pane: the pinned entries under a strip of tag tabs that filters them (and, in
// date mode, the day columns too).
import { useLayoutEffect, useRef } from 'preact/hooks';
import { translate } from '../i18n/messages';
import { hidden_pins_text } from '../i18n/panel_labels';
import { pin_list, pin_tabs } from '../model/side_lists';
import type { PageStore } from '../store/page_store';
import { Icon } from './icon';
import { MoreOptionsButton } from './more_options';
import { reveal, strip_move } from './panel_keys';
import { RowGroups } from './row_groups';
import { tag_classes } from './tag_button';

// The filter it was taken under, the list's vertical and the tag strip's horizontal
// scroll offset.
export interface ScrollMemory {
  tag: string;
  top: number;
  left: number;
}

// Fades mark the strip's ends that have tabs beyond them.
function mark_overflow(strip: HTMLElement | null): void {
  if (!strip) return;
  const before = strip.scrollLeft > 1;
  const after = strip.scrollWidth - strip.clientWidth - strip.scrollLeft > 1;
  strip.toggleAttribute('data-before', before);
  strip.toggleAttribute('data-after', after);
}

export function PinsPane({ store, memory }: { store: PageStore; memory: ScrollMemory }) {
  const pins = store.pins;
  const filter = store.pinFilter;
  const tabs = pin_tabs(pins, store.tags);
  const { visible, filtered, matching } = pin_list(pins, filter, store.hideCompleted);
  const strip = useRef<HTMLDivElement>(null);
  const tablist = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const position = filter ? tabs.indexOf(filter) + 1 : 0;
  const date_mode = store.mode === 'date';

  useLayoutEffect(() => {
    if (filter !== memory.tag) {
      memory.tag = filter;
      memory.top = 0;
    }
    if (list.current) list.current.scrollTop = memory.top;
    if (strip.current) strip.current.scrollLeft = memory.left;
    reveal(strip.current, strip.current?.querySelector('[aria-selected="true"]'));
  }, [filter, position]);

  useLayoutEffect(() => mark_overflow(strip.current));
  useLayoutEffect(() => {
    const element = strip.current;
    if (!element) return;
    const observer = new ResizeObserver(() => mark_overflow(element));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const set_filter = (tag: string) => {
    store.pinFilter = tag;
    store.changed();
  };
  const all = translate('所有釘選');

  return (
    <section class="pins-pane" aria-label={all}>
      <header class="pane-head">
        <div
          ref={tablist}
          class="pin-filter"
          role="tablist"
          aria-label={translate(date_mode ? '篩選日期欄與釘選筆記' : '篩選釘選筆記')}
          onKeyDown={(event) => {
            const to = strip_move(event, position, tabs.length + 1);
            if (to < 0) return;
            event.preventDefault();
            const tab = tablist.current?.querySelectorAll<HTMLElement>('[role="tab"]')[to];
            tab?.focus();
            tab?.click();
          }}
        >
          <button
            type="button"
            role="tab"
            class="all-pins"
            aria-selected={!filter}
            tabIndex={!filter ? 0 : -1}
            onClick={() => set_filter('')}
          >
            <Icon name="pin" class={filter ? undefined : 'duotone'} />
            <span>{all}</span>
            {visible.length > 0 && <span class="count">{visible.length}</span>}
          </button>
          <div
            ref={strip}
            class="pin-tabs"
            onScroll={(event) => {
              memory.left = event.currentTarget.scrollLeft;
              mark_overflow(event.currentTarget);
            }}
          >
            {tabs.map((tag) => (
              <button
                type="button"
                role="tab"
                class={tag_classes(tag)}
                title={`#${tag}`}
                aria-selected={tag === filter}
                tabIndex={tag === filter ? 0 : -1}
                onClick={() => set_filter(tag)}
              >
                #{tag}
              </button>
            ))}
          </div>
        </div>
        <MoreOptionsButton store={store} />
      </header>
      <div
        ref={list}
        class="pane-body pins-list"
        role="region"
        aria-label={filter ? `#${filter}` : all}
        onScroll={(event) => (memory.top = event.currentTarget.scrollTop)}
      >
        {filtered.length > 0 ? (
          <RowGroups store={store} rows={filtered} tag="" kind="pinned" byTag={date_mode && !filter} omit={filter} />
        ) : (
          <p class="empty">
            {matching > 0
              ? hidden_pins_text(matching)
              : translate(filter ? '這個標籤還沒有釘選的筆記' : '還沒有釘選的筆記')}
          </p>
        )}
      </div>
    </section>
  );
}
