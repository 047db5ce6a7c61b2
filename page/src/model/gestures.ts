// Wheel gestures: a sideways swipe over the side pane moves the rail once per gesture,
// a downward swipe on the focus pill hides the drawer. Each is a small accumulator fed
// with wheel deltas in pixels.

export const wheel_line_px = 16;
export const swipe_threshold_px = 23;
export const swipe_pause_ms = 160;
export const hide_swipe_px = 10;
export const hide_swipe_pause_ms = 150;

export interface WheelDelta {
  deltaX: number;
  deltaY: number;
  deltaMode: number;
  ctrlKey: boolean;
}

// Lines count 16 px; pages count as a screenful of lines, which ends any gesture anyway.
export function wheel_pixels(event: WheelDelta): { x: number; y: number } {
  const scale = event.deltaMode === 1 ? wheel_line_px : event.deltaMode === 2 ? wheel_line_px * 20 : 1;
  return { x: event.deltaX * scale, y: event.deltaY * scale };
}

export function is_sideways(event: WheelDelta): boolean {
  return !event.ctrlKey && Math.abs(event.deltaX) > Math.abs(event.deltaY);
}

export interface SwipeState {
  travel: number;
  direction: number;
  last: number;
  done: boolean;
}

export function fresh_swipe(): SwipeState {
  return { travel: 0, direction: 0, last: -Infinity, done: false };
}

// The next state, and the direction to move the rail in (0 for none).
export function swipe_step(state: SwipeState, dx: number, now: number): { state: SwipeState; move: -1 | 0 | 1 } {
  const direction = Math.sign(dx);
  if (direction === 0) return { state: { ...state, last: now }, move: 0 };
  const fresh = now - state.last > swipe_pause_ms || direction !== state.direction;
  const base = fresh ? { travel: 0, direction, last: now, done: false } : { ...state, last: now };
  if (base.done) return { state: base, move: 0 };
  const travel = base.travel + Math.abs(dx);
  if (travel >= swipe_threshold_px) return { state: { ...base, travel, done: true }, move: direction as -1 | 1 };
  return { state: { ...base, travel }, move: 0 };
}

export interface HideSwipeState {
  travel: number;
  last: number;
}

// Downward travel gathered on the pill; true once it is far enough to hide the drawer.
export function hide_swipe_step(
  state: HideSwipeState,
  event: WheelDelta,
  now: number,
  inverted = false,
): { state: HideSwipeState; hide: boolean } {
  const { x, y } = wheel_pixels(event);
  const down = inverted ? -y : y;
  if (event.ctrlKey || !(down > Math.abs(x))) return { state: { travel: 0, last: now }, hide: false };
  const travel = (now - state.last > hide_swipe_pause_ms ? 0 : state.travel) + down;
  if (travel >= hide_swipe_px) return { state: { travel: 0, last: now }, hide: true };
  return { state: { travel, last: now }, hide: false };
}
