// The desk: the horizontally scrolling rail of columns, the side pane after it and the
// two edge buttons. The rail renders only the columns around the visible ones, each placed
// at its own offset on a track as wide as all of them, so thousands of days cost no more
// than a few and a shift of the window moves no other column. The column holding the
// focus stays rendered while it is scrolled away, so the focus is there when it comes
// back. The window follows every scroll event, so a fling finds its columns where it
// comes to rest, and the page snaps the rail to a column start; its own jumps render the
// window first.
import { Component, type VNode } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { key_label } from '../i18n/key_labels';
import { current_language, translate } from '../i18n/messages';
import { summarize_focus_log, type Entry } from '../model';
import { fresh_swipe, is_sideways, swipe_step, wheel_pixels } from '../model/gestures';
import {
  column_gap,
  column_pitch,
  day_list,
  fresh_rail_memory,
  place_rail,
  rail_growth_days,
  rail_should_grow,
  rail_window,
  remember_rail,
  shown_columns,
  total_columns,
} from '../model/rail';
import { add_days } from '../store/note_model';
import { indexed_entry } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import { replace_rail_aim, scroll_rail, settle_ms, settle_rail } from '../store/rail_scroll';
import { DayColumn } from './day_column';
import { FocusDayColumn, focus_rows } from './focus_day_column';
import { Icon } from './icon';
import { SidePane } from './side_pane';

const hover_delay_ms = 145;
const hover_quiet_ms = 135;
// Columns rendered beyond each side of the visible ones.
const overscan = 2;
// A column shown while the rail moves renders the rows that fit a drawer of this many
// pixels a row at least, and the rest once the rail has been still (quiet as long as a
// settle waits): a fling across hundreds of days makes a few rows of each, not all of them.
const least_row_px = 16;

const no_entries: readonly Entry[] = [];

interface HoverState {
  row: HTMLElement | null;
  timer: ReturnType<typeof setTimeout> | undefined;
  quietUntil: number;
  // The pointer's last place on the screen: the web view also sends pointer events when
  // the page moves under a pointer at rest (after a jump), and those start no preview.
  at: string;
}

function swipe_area(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const pane = target.closest('.pins-pane, .week-pane');
  if (!pane) return false;
  return !(pane.classList.contains('pins-pane') && target.closest('[role="tablist"]'));
}

export function ColumnRail({ store }: { store: PageStore }) {
  const desk = useRef<HTMLDivElement>(null);
  const rail = useRef<HTMLDivElement>(null);
  const [area, setArea] = useState(0);
  const [first, setFirst] = useState(0);
  // The key of the column the focus is in.
  const [held, setHeld] = useState('');
  const [still, setStill] = useState(true);
  const stillTimer = useRef<ReturnType<typeof setTimeout>>();
  const memory = useRef(fresh_rail_memory());
  const placed = useRef('');
  const hover = useRef<HoverState>({ row: null, timer: undefined, quietUntil: 0, at: '' });
  const swipe = useRef(fresh_swipe());

  const mode = store.mode;
  const tags = store.visibleTags;
  const width = area > 0 ? area : globalThis.innerWidth;
  const total = total_columns(mode, width, store.single, tags.length);
  const pitch = column_pitch(width, total);
  const col = pitch - column_gap;
  const visible = total - 1;
  const days = useMemo(
    () => (mode === 'tags' ? [] : day_list(store.earliest, store.date, store.futureDays, mode)),
    [mode, store.earliest, store.date, store.futureDays],
  );
  const keys: readonly string[] = mode === 'tags' ? tags : days;
  const ticking = useFocusTicking(store);
  // The tracker changes in place, so focus mode sums again at every render.
  // Outside focus mode the side pane's focus lines follow the log, the index and the clock.
  const summary = useMemo(
    () => summarize_focus_log(store.focusLog, store.concentration, store.index),
    [mode, store.focusLog, store.concentration, store.index, ticking, mode === 'focus' ? store.version : 0],
  );
  const signature = [pitch, total, keys.length, keys[0], keys[keys.length - 1], store.jumpNo, mode].join('|');
  const placement = { mode, keys, visible, jumpNo: store.jumpNo, target: store.target, today: store.date };
  // A new positioning renders its window right away, before the scroll is set.
  const shownFirst = placed.current === signature ? first : place_rail(memory.current, placement).first;
  const { start, end } = rail_window(shownFirst, visible, keys.length, overscan);

  useLayoutEffect(() => {
    const element = desk.current;
    if (!element) return;
    const measure = () => {
      const measured = element.clientWidth;
      if (measured > 0) setArea(measured);
    };
    measure();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    element_main()?.style.setProperty('--capture-size', `${col}px`);
  }, [col]);

  // While a preview waits out its delay the rail carries data-hover-waiting, so that what
  // started one can be read from outside (the end-to-end tests do).
  const setHoverTimer = (timer: ReturnType<typeof setTimeout> | undefined) => {
    clearTimeout(hover.current.timer);
    hover.current.timer = timer;
    rail.current?.toggleAttribute('data-hover-waiting', timer !== undefined);
  };
  const cancelHover = () => {
    setHoverTimer(undefined);
    hover.current.row = null;
  };

  useLayoutEffect(() => {
    const element = rail.current;
    if (!element || placed.current === signature) return;
    const jumped = !memory.current.positioned || memory.current.jump !== store.jumpNo;
    const next = place_rail(memory.current, placement);
    placed.current = signature;
    const before = element.scrollLeft;
    element.scrollLeft = next.end ? element.scrollWidth : next.first * pitch;
    replace_rail_aim(element, jumped ? null : element.scrollLeft - before);
    memory.current = remember_rail(keys, visible, pitch, element.scrollLeft, store.jumpNo);
    setFirst(next.first);
    mark_desk_painted(keys.includes(store.date));
    if (jumped && mode !== 'tags') {
      const target = keys.includes(store.target) ? store.target : store.date;
      const list = element.querySelector<HTMLElement>(`.column[data-col="${target}"] .entries`);
      if (list) list.scrollTop = 0;
    }
  });

  useEffect(cancelHover, [mode, store.jumpNo, store.panel, store.hoverPreview]);
  useEffect(() => () => {
    cancelHover();
    clearTimeout(stillTimer.current);
  }, []);

  const onScroll = () => {
    const element = rail.current;
    if (!element) return;
    cancelHover();
    settle_rail(element);
    if (still) setStill(false);
    clearTimeout(stillTimer.current);
    stillTimer.current = setTimeout(() => setStill(true), settle_ms);
    if (Math.abs(element.clientWidth - (width - pitch)) > 1) return;
    const left = element.scrollLeft;
    memory.current = remember_rail(keys, visible, pitch, left, memory.current.jump);
    if (memory.current.index !== first) setFirst(memory.current.index);
    if (rail_should_grow(mode, left, pitch, days.length, element.scrollWidth > element.clientWidth)) {
      store.earliest = add_days(store.earliest, -rail_growth_days);
      store.changed();
    }
  };

  const onWheel = (event: WheelEvent) => {
    if (!is_sideways(event) || store.panel) return;
    cancelHover();
    hover.current.quietUntil = performance.now() + hover_quiet_ms;
    if (mode !== 'date' || !swipe_area(event.target)) return;
    const step = swipe_step(swipe.current, wheel_pixels(event).x, event.timeStamp || performance.now());
    swipe.current = step.state;
    if (step.move !== 0) scroll_rail(step.move);
  };

  const onPointerMove = (event: PointerEvent) => {
    const at = `${event.screenX},${event.screenY}`;
    const moved = at !== hover.current.at;
    hover.current.at = at;
    if (!moved || !store.hoverPreview || mode === 'focus' || event.buttons !== 0 || store.panel) return;
    if (performance.now() < hover.current.quietUntil) return;
    const target = event.target instanceof Element ? event.target : null;
    if (!target || target.closest('.fold-toggle, .task-switch')) return;
    const row = target.closest<HTMLElement>('.entry[data-note-id]');
    if (!row) return;
    if (hover.current.row === row && hover.current.timer !== undefined) return;
    hover.current.row = row;
    setHoverTimer(setTimeout(() => {
      setHoverTimer(undefined);
      const entry = indexed_entry(store.index, row.dataset.noteId ?? '');
      if (!entry) return;
      void store.preview(
        entry,
        () => store.hoverPreview && row.isConnected && hover.current.row === row,
      );
    }, hover_delay_ms));
  };

  // Focus moving to another column holds that one; focus leaving the rail lets it go. A
  // focus lost without a new target (the window's own blur) keeps the hold.
  const onFocusIn = (event: FocusEvent) => {
    const key = slot_key(event.target);
    if (key !== null && key !== held) setHeld(key);
  };
  const onFocusOut = (event: FocusEvent) => {
    if (event.relatedTarget instanceof Node && slot_key(event.relatedTarget) === null && held !== '') setHeld('');
  };

  const shown = column_inputs(store);
  const firstRows = Math.ceil(globalThis.innerHeight / least_row_px);
  const columns = shown_columns(start, end, held === '' ? -1 : keys.indexOf(held)).map((index) => {
    const key = keys[index];
    let column: VNode;
    if (mode === 'focus') {
      column = <FocusDayColumn store={store} day={key} rows={focus_rows(summary, key, store.focusFilter)} />;
    } else {
      const items =
        mode === 'tags' ? (store.index.tagged.get(key) ?? no_entries) : (store.index.days.get(key) ?? no_entries);
      column = (
        <StillColumn version={shown} full={still}>
          {() => <DayColumn store={store} name={key} tagColumn={mode === 'tags'} items={items} full={still} firstRows={firstRows} />}
        </StillColumn>
      );
    }
    return (
      <div key={key} class="rail-slot" data-key={key} style={{ left: `${index * pitch}px` }}>
        {column}
      </div>
    );
  });

  return (
    <div
      ref={desk}
      class="desk"
      style={{ '--col': `${col}px`, '--gap': `${column_gap}px` }}
      onWheel={onWheel}
    >
      <div
        ref={rail}
        id="rail"
        class="rail"
        data-pitch={pitch}
        aria-label={translate('雙指左右滑動切換欄位')}
        onScroll={onScroll}
        onFocusIn={onFocusIn}
        onFocusOut={onFocusOut}
        onPointerMove={onPointerMove}
        onPointerLeave={cancelHover}
        onPointerDown={cancelHover}
        onDragStart={cancelHover}
      >
        {keys.length === 0 && mode === 'tags' ? (
          <section class="column empty-tags">
            <p class="empty">{translate('輸入 #標籤 來分類便條')}</p>
            <button onClick={() => store.setPanel('groups')}>{translate('管理標籤組')}</button>
          </section>
        ) : (
          <div class="rail-track" style={{ width: `${Math.max(0, keys.length * pitch - column_gap)}px` }}>
            {columns}
          </div>
        )}
      </div>
      <SidePane store={store} summary={summary} />
      <button class="edge prev" title={key_label(translate('上一欄\u3000Ctrl+Alt+←'))} aria-label={key_label(translate('上一欄\u3000Ctrl+Alt+←'))} onClick={() => scroll_rail(-1)}>
        <Icon name="caretLeft" />
      </button>
      <button class="edge next" title={key_label(translate('下一欄\u3000Ctrl+Alt+→'))} aria-label={key_label(translate('下一欄\u3000Ctrl+Alt+→'))} onClick={() => scroll_rail(1)}>
        <Icon name="caretRight" />
      </button>
    </div>
  );
}

// The key of the rail column holding `target`, null outside the columns.
function slot_key(target: EventTarget | null): string | null {
  if (!(target instanceof Element)) return null;
  return target.closest<HTMLElement>('.rail-slot')?.dataset.key ?? null;
}

// Everything of the store that a day or tag column shows. A change elsewhere (a panel,
// the capture text, the rail's own growth) leaves the columns already there as they are.
function column_inputs(store: PageStore): string {
  return [
    store.generation,
    store.date,
    store.mode,
    store.captureDay,
    store.pinFilter,
    store.hideCompleted,
    store.selected,
    store.session?.item.id ?? '',
    store.concentration.active?.id ?? '',
    current_language(),
    store.config.pins.join('\n'),
    [...store.taskBusy].join('\n'),
  ].join('\u0000');
}

// A column that renders again only when what it shows changed, or to render all its rows
// once the rail is still.
class StillColumn extends Component<{ version: string; full: boolean; children: () => VNode }> {
  // Whether the rows last rendered were only those a moving rail shows: the props alone
  // cannot tell, as they are replaced even when a render is skipped.
  private partial = false;

  override shouldComponentUpdate(next: { version: string; full: boolean }): boolean {
    return next.version !== this.props.version || (next.full && this.partial);
  }

  override render() {
    this.partial = !this.props.full;
    return this.props.children();
  }
}

// A running focus moves the summary on once a second while the page is visible.
function useFocusTicking(store: PageStore): number {
  const [tick, setTick] = useState(0);
  const running = store.concentration.active?.since != null && !store.hiding;
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => {
      if (!document.hidden) setTick((n) => n + 1);
    }, 1000);
    return () => clearInterval(timer);
  }, [running]);
  return tick;
}

// Marks the first frame that shows today's column, once per page, for the benchmarks.
let desk_painted = false;
function mark_desk_painted(today: boolean): void {
  if (desk_painted || !today || typeof requestAnimationFrame !== 'function') return;
  desk_painted = true;
  requestAnimationFrame(() => setTimeout(() => performance.mark('quillnest:desk-painted'), 0));
}

function element_main(): HTMLElement | null {
  return globalThis.document?.querySelector('main') ?? null;
}
