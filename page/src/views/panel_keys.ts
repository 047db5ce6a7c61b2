// Keyboard moves shared by the panels: tab strips with one tab in the tab order, menus
// whose arrows walk their buttons, and dialogs that keep Tab inside.

// Keys an input method is still composing belong to it.
export function composing(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}

const plain = (event: KeyboardEvent) => !event.metaKey && !event.altKey && !event.ctrlKey;

// The index a tab-strip key moves to among `count` tabs, wrapping; -1 for other keys.
export function strip_move(event: KeyboardEvent, current: number, count: number, home = 0): number {
  if (!plain(event) || count === 0) return -1;
  switch (event.key) {
    case 'ArrowRight':
      return (current + 1) % count;
    case 'ArrowLeft':
      return (current - 1 + count) % count;
    case 'Home':
      return home;
    case 'End':
      return count - 1;
    default:
      return -1;
  }
}

const focusable_buttons = 'button:not([disabled])';

// Up, Down, Home and End move the focus through a menu's buttons, wrapping. Answers
// whether the key was taken.
export function menu_move(event: KeyboardEvent, box: HTMLElement | null): boolean {
  if (!box || !['ArrowUp', 'ArrowDown', 'Home', 'End'].includes(event.key)) return false;
  const buttons = [...box.querySelectorAll<HTMLElement>(focusable_buttons)];
  if (buttons.length === 0) return false;
  const at = buttons.indexOf(document.activeElement as HTMLElement);
  const n = buttons.length;
  const to =
    event.key === 'Home' ? 0 : event.key === 'End' ? n - 1 : event.key === 'ArrowDown' ? (at + 1) % n : (at - 1 + n) % n;
  event.preventDefault();
  buttons[to].focus();
  return true;
}

const tab_stops = 'input:not([disabled]), textarea:not([disabled]), button:not([disabled]), select:not([disabled])';

// Tab from the last field or button goes to the first, Shift+Tab from the first to the last.
export function cycle_tab(event: KeyboardEvent, box: HTMLElement | null): void {
  if (event.key !== 'Tab' || !box) return;
  const stops = [...box.querySelectorAll<HTMLElement>(tab_stops)].filter((el) => el.tabIndex >= 0);
  if (stops.length === 0) return;
  const first = stops[0];
  const last = stops[stops.length - 1];
  const active = document.activeElement;
  if (event.shiftKey && (active === first || !box.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !box.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

// Scrolls `container` so that its `element` is in view at the nearest edge. Only the
// container moves: scrolling into view would also move the desk and the rail around it.
export function reveal(container: HTMLElement | null | undefined, element: Element | null | undefined): void {
  if (!container || !element) return;
  const box = container.getBoundingClientRect();
  const item = element.getBoundingClientRect();
  if (item.top < box.top) container.scrollTop -= box.top - item.top;
  else if (item.bottom > box.bottom) container.scrollTop += item.bottom - box.bottom;
  if (item.left < box.left) container.scrollLeft -= box.left - item.left;
  else if (item.right > box.right) container.scrollLeft += item.right - box.right;
}
