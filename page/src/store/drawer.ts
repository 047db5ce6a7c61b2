// The drawer's behaviour on the page: hiding (save, slide out, then ask the native side
// to hide the window) and quitting, the slide animations of the page and of moving rows,
// hiding when another application takes the focus, the page-wide keys, and the display
// preferences (each stored under its own name and checked as it is read back).
import { completionStatus } from '@codemirror/autocomplete';
import type { EditorState } from '@codemirror/state';
import { invoke } from '../bridge';
import type { Entry } from '../model';
import { document_has_focus, mark_leaving, reduced_motion } from './environment';
import { native_dialog_open } from './native_dialog';
import { settled, type Store } from './core';
import type { Mode, Panel } from './navigation';
import { scroll_rail } from './rail_scroll';
import { read_stored } from '../storage';

export const slide_in_ms = 218;
export const slide_out_ms = 151;
export const slide_safety_ms = 80;
export const blur_hide_delay_ms = 180;
export const moved_row_ms = 165;
export const new_row_ms = 132;

const show_easing = 'cubic-bezier(.17,.83,.24,1)';
const hide_easing = 'cubic-bezier(.48,.02,.82,.58)';
const move_easing = 'cubic-bezier(.18,.78,.22,1)';

// ---- Preferences ----------------------------------------------------------------------

export interface Preferences {
  hideCompleted: boolean;
  single: boolean;
  height: number;
  size: number;
  sticky: boolean;
  bottomHandle: boolean;
  autoLink: boolean;
  hoverPreview: boolean;
}
export type PreferenceName = keyof Preferences;

export const preference_defaults: Readonly<Preferences> = {
  hideCompleted: false,
  single: false,
  height: 34,
  size: 14,
  sticky: false,
  bottomHandle: false,
  autoLink: false,
  hoverPreview: true,
};

// The ranges of the controls that set them; a stored value outside is not the user's.
const preference_ranges: Partial<Record<PreferenceName, readonly [number, number]>> = {
  height: [24, 60],
  size: [12, 20],
};

export function read_preference<K extends PreferenceName>(name: K): Preferences[K] {
  const fallback = preference_defaults[name];
  const stored = read_stored<unknown>(name, fallback);
  if (typeof stored !== typeof fallback) return fallback;
  const range = preference_ranges[name];
  if (range && !(Number.isFinite(stored) && (stored as number) >= range[0] && (stored as number) <= range[1])) {
    return fallback;
  }
  return stored as Preferences[K];
}

// ---- Slides ---------------------------------------------------------------------------

interface Slide {
  animation: Animation;
  show: boolean;
}

let slide: Slide | null = null;

function main_element(): HTMLElement | null {
  return globalThis.document?.querySelector('main') ?? null;
}

function animations_available(element: HTMLElement | null): element is HTMLElement {
  return element !== null && typeof element.animate === 'function';
}

// The vertical translation of a computed transform ("none", matrix or matrix3d).
export function translation_y(transform: string): number {
  const values = /^matrix(3d)?\(([^)]*)\)$/.exec(transform.trim());
  if (!values) return 0;
  const numbers = values[2].split(',').map((part) => Number.parseFloat(part));
  const y = values[1] ? numbers[13] : numbers[5];
  return Number.isFinite(y) ? y : 0;
}

export interface SlidePlan {
  duration: number;
  keyframes: Keyframe[];
  easing: string;
}

// The slide from where the page is to where it is going; null when it is (nearly) there.
export function plan_slide(
  show: boolean,
  reversal: boolean,
  height: number,
  current: { transform: string; opacity: string },
): SlidePlan | null {
  const distance = height + 10;
  const offset = translation_y(current.transform);
  const target = show ? 0 : distance;
  const share = Math.min(1, Math.abs(target - offset) / distance);
  if (share < 0.005) return null;
  const duration = (show ? slide_in_ms : slide_out_ms) * (reversal ? Math.sqrt(share) : 1);
  const from: Keyframe = { transform: current.transform === 'none' ? 'none' : current.transform, opacity: current.opacity };
  const to: Keyframe = { transform: `translateY(${target}px)`, opacity: show ? 1 : 0 };
  const middle: Keyframe[] =
    !reversal && share > 0.9 ? [show ? { opacity: 1, offset: 0.5 } : { opacity: 0.94, offset: 0.55 }] : [];
  return { duration, keyframes: [from, ...middle, to], easing: show ? show_easing : hide_easing };
}

async function slide_drawer(show: boolean): Promise<void> {
  const body = globalThis.document?.body;
  if (!body) return;
  if (show && !body.classList.contains('leaving')) return;
  const main = main_element();
  const reversal = slide !== null && slide.show !== show;
  const style = main ? getComputedStyle(main) : null;
  const current = { transform: style?.transform ?? 'none', opacity: style?.opacity ?? '1' };
  slide?.animation.cancel();
  slide = null;
  mark_leaving(!show);
  if (reduced_motion() || !animations_available(main)) return;
  const plan = plan_slide(show, reversal, main.offsetHeight, current);
  if (!plan) return;
  const animation = main.animate(plan.keyframes, { duration: plan.duration, easing: plan.easing });
  const running: Slide = { animation, show };
  slide = running;
  await Promise.race([
    animation.finished.then(
      () => undefined,
      () => undefined,
    ),
    new Promise<void>((resolve) => setTimeout(resolve, plan.duration + slide_safety_ms)),
  ]);
  if (slide === running) {
    animation.cancel();
    slide = null;
  }
}

// ---- Rows moving to their new places --------------------------------------------------

let move_frame = 0;
const moving = new Map<HTMLElement, Animation>();

type RowTops = Map<HTMLElement, Map<string, number>>;

// Entry rows of each list on screen, by id, from the first row in view to the last.
function measure_rows(): RowTops {
  const lists: RowTops = new Map();
  const viewport = globalThis.innerWidth;
  for (const list of document.querySelectorAll<HTMLElement>('.desk .entries')) {
    const box = list.getBoundingClientRect();
    if (box.width === 0 || box.right < 0 || box.left > viewport) continue;
    const tops = new Map<string, number>();
    for (const row of list.querySelectorAll<HTMLElement>('.entry[data-note-id]')) {
      const rowBox = row.getBoundingClientRect();
      if (rowBox.bottom < box.top) continue;
      if (rowBox.top > box.bottom) break;
      tops.set(row.dataset.noteId!, rowBox.top);
    }
    lists.set(list, tops);
  }
  return lists;
}

function quiet(): boolean {
  return reduced_motion() || document.hidden === true || document.body?.classList.contains('leaving') !== false;
}

function animate_list_moves(): void {
  if (typeof document?.querySelectorAll !== 'function' || typeof requestAnimationFrame !== 'function' || quiet()) return;
  const before = measure_rows();
  if (move_frame) globalThis.cancelAnimationFrame?.(move_frame);
  move_frame = requestAnimationFrame(() => {
    move_frame = 0;
    if (quiet()) return;
    for (const [list] of before) {
      for (const row of list.querySelectorAll<HTMLElement>('.entry[data-note-id]')) {
        moving.get(row)?.cancel();
        moving.delete(row);
      }
    }
    const after = measure_rows();
    for (const [list, old] of before) {
      const now = after.get(list);
      if (!now) continue;
      for (const row of list.querySelectorAll<HTMLElement>('.entry[data-note-id]')) {
        const id = row.dataset.noteId!;
        const top = now.get(id);
        if (top === undefined) continue;
        const was = old.get(id);
        const offset = was === undefined ? 5 : was - top;
        if (Math.abs(offset) < 0.6 || Math.abs(offset) > 230 || typeof row.animate !== 'function') continue;
        const animation = row.animate(
          [
            { transform: `translateY(${offset}px)`, opacity: was === undefined ? 0 : 1 },
            { transform: 'none', opacity: 1 },
          ],
          { duration: was === undefined ? new_row_ms : moved_row_ms, easing: move_easing },
        );
        moving.set(row, animation);
        animation.finished.then(
          () => moving.get(row) === animation && moving.delete(row),
          () => undefined,
        );
      }
    }
  });
}

// ---- Keys -----------------------------------------------------------------------------

const blocking_dialogs = 'dialog.maintenance-sheet[open], dialog.onboarding[open], dialog.reminder-picker[open]';

const panel_keys: Partial<Record<string, Panel>> = {
  KeyO: 'switch',
  KeyP: 'commands',
  KeyF: 'search',
  Comma: 'settings',
  Slash: 'help',
};

const mode_keys: Partial<Record<string, Mode>> = { Digit1: 'date', Digit2: 'tags', Digit3: 'focus' };

function take(event: KeyboardEvent): void {
  event.preventDefault();
  event.stopPropagation();
}

interface EditorLike {
  state?: EditorState;
  hasFocus?: boolean;
}

function completion_shown(editor: unknown): boolean {
  const state = (editor as EditorLike | null)?.state;
  return state !== undefined && completionStatus(state) !== null;
}

function focused_in(selector: string): boolean {
  return document.activeElement?.closest?.(selector) != null;
}

// Escape belongs to an open list of suggestions or completions, or to the pane menu.
function escape_has_owner(store: Store): boolean {
  if (store.panel === 'paneActions') return true;
  if (store.panel) return false;
  const inCapture = focused_in('.capture');
  const inNote = focused_in('.pane .cm-editor');
  if (inCapture && document.querySelector('.history-popup')) return true;
  if (inCapture && (completion_shown(store.quick) || document.querySelector('.capture .cm-tooltip-autocomplete')))
    return true;
  return inNote && (completion_shown(store.note) || document.querySelector('.pane .cm-tooltip-autocomplete') !== null);
}

function handle_page_keys(store: Store, event: KeyboardEvent): void {
  if (document.querySelector(blocking_dialogs)) return;
  if (event.isComposing || event.keyCode === 229 || event.defaultPrevented) return;
  if (document.querySelector('[data-record="true"]')) return;
  if (event.code === 'Escape') {
    if (escape_has_owner(store)) return;
    take(event);
    store.escape();
    return;
  }
  if (!event.ctrlKey) return;
  if (event.code === 'KeyQ') {
    take(event);
    void store.dismiss(true);
    return;
  }
  const target = event.target as { tagName?: string; type?: string } | null;
  if (!store.root || store.loading || (target?.tagName === 'INPUT' && target.type === 'password')) return;
  if (event.altKey && (event.code === 'ArrowLeft' || event.code === 'ArrowRight')) {
    take(event);
    scroll_rail(event.code === 'ArrowLeft' ? -1 : 1);
    return;
  }
  const panel = panel_keys[event.code];
  const mode = mode_keys[event.code];
  if (panel) {
    take(event);
    store.setPanel(panel);
  } else if (mode) {
    take(event);
    void store.changeMode(mode);
  } else if (event.code === 'KeyW') {
    take(event);
    store.escape();
  } else if (event.code === 'KeyS') {
    take(event);
    void store.flush();
  } else if (event.code === 'KeyL') {
    take(event);
    store.focus();
  }
}

// ---- The members ----------------------------------------------------------------------

let blur_timer: ReturnType<typeof setTimeout> | undefined;

export class DrawerConcern {
  hiding = false;
  visibilityChange = 0;

  // Display preferences, each stored under its own name.
  hideCompleted = read_preference('hideCompleted');
  single = read_preference('single');
  height = read_preference('height');
  size = read_preference('size');
  sticky = read_preference('sticky');
  bottomHandle = read_preference('bottomHandle');
  autoLink = read_preference('autoLink');
  hoverPreview = read_preference('hoverPreview');

  // Hides the drawer (or quits): saves first, and stays when the open note cannot be saved.
  async dismiss(this: Store, quit = false, restart = false): Promise<void> {
    if (this.hiding && !quit) return;
    const visibility = ++this.visibilityChange;
    this.hiding = true;
    this.dayNavigation += 1;
    this.panel = '';
    this.changed();
    await settled(this.pendingLink);
    await settled(this.pendingSend);
    if (!(await this.flush())) {
      this.hiding = false;
      this.changed();
      return;
    }
    await this.idle();
    if (quit) {
      this.pauseBeforeLeaving();
      await this.idle();
      await invoke('quit', { restart }).catch((error) => this.report(error));
      return;
    }
    const stillHiding = () => this.hiding && this.visibilityChange === visibility;
    if (stillHiding()) {
      await this.slideDrawer(false);
      if (stillHiding()) {
        try {
          await invoke('hide', this.handleArgs());
        } catch (error) {
          this.hiding = false;
          void this.slideDrawer(true);
          this.report(error);
          return;
        }
        const session = this.session;
        if (this.hiding && session && !session.error && session.text === session.base) this.clearPreview();
      }
    }
    this.changed();
  }

  slideDrawer(this: Store, show: boolean): Promise<void> {
    return slide_drawer(show);
  }

  animateListMoves(this: Store): void {
    animate_list_moves();
  }

  handlePageKeys(this: Store, event: KeyboardEvent): void {
    handle_page_keys(this, event);
  }

  // Another application took the focus: tuck the drawer away unless the user is busy in it
  // or a dialog of ours has the focus.
  blurHide(this: Store): void {
    if (!this.root || this.sticky || this.choosing || native_dialog_open() || !this.ready || this.loading || this.panel) return;
    if (this.session?.error) return;
    clearTimeout(blur_timer);
    // A summon or hide during the wait has settled the drawer's state since this blur
    // (the drawer's own hide blurs it too): the wait must not hide it again.
    const visibility = this.visibilityChange;
    blur_timer = setTimeout(() => {
      blur_timer = undefined;
      if (document_has_focus() || this.choosing || native_dialog_open() || this.sticky || this.panel || this.hiding) return;
      if (this.visibilityChange !== visibility) return;
      void this.dismiss();
    }, blur_hide_delay_ms);
  }

  // Aims the tag picker at a tag of an entry (or at a tag alone) from the element clicked.
  chooseTag(this: Store, item: Entry | null, tag: string, element: Element): void {
    const box = element.getBoundingClientRect();
    this.tagTarget = { id: item?.id ?? '', old: tag, x: box.right, y: box.bottom };
    this.setPanel('tagPicker');
  }

  pref<K extends PreferenceName>(this: Store, name: K, value: Preferences[K]): void {
    if (name === 'hideCompleted') this.animateListMoves();
    (this as Preferences)[name] = value;
    this.writeStored(name, value);
    if (name === 'height') invoke('height', { value }).catch((error) => this.report(error));
    if (name === 'single') this.jump(this.mode === 'tags' ? 'first' : 'today');
    this.changed();
  }
}

declare module './core' {
  interface Store extends DrawerConcern {}
}
