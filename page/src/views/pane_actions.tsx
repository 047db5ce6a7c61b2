// The pane actions menu of the side pane's more-options button: the day's focus, the
// completed-items and week toggles, the commands of the first page, and the rest of the
// commands on a second page.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { translate } from '../i18n/messages';
import { key_label } from '../i18n/key_labels';
import { format_clock, format_duration } from '../time/durations';
import type { FocusSummary } from '../model/focus_summary';
import { pane_menu_place } from '../model/placement';
import type { PageStore } from '../store/page_store';
import type { Command } from './command_list';
import { Icon } from './icon';
import { OverlayLayer } from './overlay_layer';
import { menu_move } from './panel_keys';

const more_button = '.pane .pane-more, .pane-more';

// The menu's own closing hands the focus back to the button that opened it.
function close_menu(store: PageStore): void {
  store.panel = '';
  store.changed();
  requestAnimationFrame(() => document.querySelector<HTMLElement>(more_button)?.focus());
}

export function focus_today(summary: FocusSummary, today: string): number {
  return (summary.days.get(today) ?? []).reduce((sum, row) => sum + row.ms, 0);
}

export function TodayFocusItem({ store, summary }: { store: PageStore; summary: FocusSummary }) {
  const total = focus_today(summary, store.date);
  const short = format_duration(total);
  return (
    <button
      type="button"
      class="today-focus"
      role="menuitem"
      title={`${translate('今日專注 ')}${format_clock(total)} · ${short} · ${key_label('Ctrl+3')}`}
      aria-label={`${translate('今日專注 ')}${short}`}
      onClick={() => void store.changeMode('focus')}
    >
      <Icon name="timer" />
      <span>{translate('今日專注')}</span>
      <span class="key">{short}</span>
    </button>
  );
}

function CommandItem({ command }: { command: Command }) {
  return (
    <button type="button" role="menuitem" aria-label={command.name} data-command={command.slot || undefined} onClick={command.go}>
      <Icon name={command.icon} />
      <span>{command.name}</span>
      {command.key && <span class="key">{key_label(command.key)}</span>}
    </button>
  );
}

async function toggle_week(store: PageStore): Promise<void> {
  const showing = store.weekDay !== '' && store.mode !== 'focus';
  if (!(await store.closeNote())) return;
  if (store.mode === 'focus') await store.changeMode('date');
  if (showing) {
    store.weekDay = '';
  } else {
    store.weekDay = store.weekDay || store.date;
    store.pinFilter = '';
  }
  close_menu(store);
}

interface Place {
  top: number;
  right: number;
}

export function PaneActionsMenu({ store, commands, summary }: { store: PageStore; commands: Command[]; summary: FocusSummary }) {
  const [extra, setExtra] = useState(false);
  const [back, setBack] = useState(false);
  const [place, setPlace] = useState<Place | null>(null);
  const box = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const element = box.current;
    const button = document.querySelector<HTMLElement>(more_button);
    if (!element) return;
    const measure = () => {
      const anchor = button?.getBoundingClientRect() ?? { left: innerWidth - 40, right: innerWidth - 8, top: 8, bottom: 36 };
      const size = element.getBoundingClientRect();
      setPlace(pane_menu_place(anchor, { width: size.width, height: size.height }, { width: innerWidth, height: innerHeight }));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    if (button) observer.observe(button);
    addEventListener('resize', measure);
    return () => {
      observer.disconnect();
      removeEventListener('resize', measure);
    };
  }, []);

  // Each page opens at its top with its first item, or "More commands" on the way back.
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    element.scrollTop = 0;
    const target = back ? element.querySelector<HTMLElement>('.more-commands') : element.querySelector<HTMLElement>('button');
    target?.focus();
  }, [extra]);

  // Caught before the page's own keys: Escape belongs to the menu while it is open. Taken
  // from the commit of the menu's first frame on, and the page read from a ref the key
  // itself sets, so that a key pressed before the effects of the last render have run
  // (the next frame, later still on a busy machine) reads the page shown, not the one before.
  const page = useRef(extra);
  page.current = extra;
  const turn = (page_two: boolean) => {
    page.current = page_two;
    setBack(!page_two);
    setExtra(page_two);
  };
  useLayoutEffect(() => {
    const keys = (event: KeyboardEvent) => {
      const page_two = page.current;
      if ((event.key === 'Escape' || event.key === 'ArrowLeft') && page_two) {
        turn(false);
      } else if (event.key === 'Escape' || event.key === 'Tab') {
        close_menu(store);
      } else if (event.key === 'ArrowRight' && !page_two) {
        turn(true);
      } else if (!menu_move(event, box.current)) {
        return;
      }
      event.preventDefault();
      event.stopPropagation();
    };
    addEventListener('keydown', keys, true);
    return () => removeEventListener('keydown', keys, true);
  }, []);

  const week_showing = store.weekDay !== '' && store.mode !== 'focus';
  const first_page = commands.filter((command) => command.slot !== '' && command.slot !== 'focus');
  const second_page = commands.filter((command) => command.slot === '');
  const style = place ? { top: `${place.top}px`, right: `${place.right}px` } : { visibility: 'hidden' };

  return (
    <OverlayLayer store={store} kind="pane-actions">
      <div
        ref={box}
        class="popover"
        role="menu"
        aria-label={translate('更多選項')}
        data-extra={extra ? '' : undefined}
        style={{ position: 'absolute', ...style }}
      >
        {extra ? (
          <>
            <button
              type="button"
              role="menuitem"
              onClick={() => turn(false)}
            >
              <Icon name="caretLeft" />
              <span>{translate('返回')}</span>
            </button>
            <hr />
            {second_page.map((command) => (
              <CommandItem command={command} />
            ))}
          </>
        ) : (
          <>
            <TodayFocusItem store={store} summary={summary} />
            <button
              type="button"
              role="menuitem"
              class="hide-completed"
              onClick={() => {
                store.pref('hideCompleted', !store.hideCompleted);
                close_menu(store);
              }}
            >
              <Icon name={store.hideCompleted ? 'eye' : 'eyeSlash'} />
              <span>{translate(store.hideCompleted ? '顯示已完成' : '隱藏已完成')}</span>
            </button>
            <button type="button" role="menuitem" class="week-toggle" onClick={() => void toggle_week(store)}>
              <Icon name={week_showing ? 'pin' : 'calendar'} />
              <span>{translate(week_showing ? '顯示釘選' : '顯示日曆')}</span>
            </button>
            <hr />
            {first_page.map((command) => (
              <CommandItem command={command} />
            ))}
            <button
              type="button"
              role="menuitem"
              class="more-commands"
              onClick={() => turn(true)}
            >
              <span>{translate('其他指令')}</span>
              <Icon name="caretRight" />
            </button>
          </>
        )}
      </div>
    </OverlayLayer>
  );
}
