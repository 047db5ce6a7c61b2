// Where the small overlays open: positions in window pixels from the anchor and the
// window's size. Each keeps its box on screen.
export interface Size {
  width: number;
  height: number;
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// The lower bound wins where the window is too small for both.
const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

// The tag picker hangs below the anchor's right end; `tags` is the entry's tag count,
// -1 when it was opened on a heading.
export function tag_picker_place(anchor: { x: number; y: number }, tags: number, window: Size) {
  const width = tags > 1 ? 326 : 268;
  const room = tags > 1 ? 308 : tags >= 0 ? 278 : 106;
  return {
    width,
    left: clamp(anchor.x - width + 14, 8, window.width - width - 24),
    top: clamp(anchor.y + 2, 8, window.height - room),
  };
}

// Below the more-options button, right edges aligned, or to its left when it does not fit
// below and there is room beside it. `right` is the distance from the window's right edge.
export function pane_menu_place(button: Rect, box: Size, window: Size) {
  const top = clamp(button.bottom + 5, 4, window.height - box.height - 12);
  const fits_below = top + box.height <= window.height - 8;
  const no_room_beside = button.left <= box.width + 18;
  const right_edge = fits_below || no_room_beside ? button.right + 4 : button.left - 5;
  return { top, right: Math.max(4, window.width - right_edge) };
}

export function mode_menu_place(button: Rect, window: Size) {
  return {
    left: Math.max(4, button.left - 10),
    top: Math.max(4, Math.min(button.bottom + 8, window.height - 128)),
    maxHeight: Math.max(118, window.height - button.bottom - 14),
  };
}

export function entry_menu_place(pointer: { x: number; y: number }, items: number, window: Size) {
  return {
    left: Math.max(6, Math.min(pointer.x - 4, window.width - 204)),
    top: Math.max(6, Math.min(pointer.y - 4, window.height - 24 - 31 * items)),
  };
}

// A tooltip sits centred below its control, or above it when the window ends first; it
// never leaves the window. `anchor` is the control's box.
export function place_tooltip(anchor: Rect, box: Size, window: Size) {
  const gap = 6;
  const below = anchor.bottom + gap;
  const top = below + box.height <= window.height - 4 ? below : anchor.top - gap - box.height;
  const centred = (anchor.left + anchor.right) / 2 - box.width / 2;
  return {
    left: clamp(centred, 4, window.width - box.width - 4),
    top: clamp(top, 4, window.height - box.height - 4),
  };
}
