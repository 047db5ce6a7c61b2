// Moving the rail by one column (the edge buttons, the swipe and the keyboard) and
// bringing it to rest on a column's start after any scroll. The rail renders a window of
// columns between spacers, and the web view's own snapping follows the rendered columns:
// as the window shifts it would move the rail by two columns, or by dozens. So the page
// snaps, counting columns by the pitch the rail places them at.
import { column_start } from '../model/rail';
import { reduced_motion } from './environment';

// Scrolling that has been quiet this long is over.
export const settle_ms = 150;

// A move's smooth scroll can pause for longer than a quiet spell (a busy machine, the
// compositor's own pace); it is given this long to arrive before a settle may end it.
const move_ms = 1000;

// A move whose scroll stalled on its way (the web view busy) is sent on again this often.
const resends = 3;

// Where the last move goes while it runs: presses in quick succession each add a column.
// `from` is where it set out, to tell a stalled move from a scroll that took the rail away.
let aim: { rail: HTMLElement; left: number; from: number; since: number; resent: number } | undefined;
let settle_timer: ReturnType<typeof setTimeout> | undefined;

// The pitch the rail places its columns at (its data-pitch), not a column's measured width:
// that is rounded to the layout's 1/64 px, and the error, once for every column before,
// sets a far column's start pixels off its place, so the rail would be snapped off it.
function pitch_of(rail: HTMLElement): number {
  const pitch = Number(rail.dataset.pitch);
  return Number.isFinite(pitch) ? pitch : 0;
}

const most_of = (rail: HTMLElement): number => rail.scrollWidth - rail.clientWidth;

// While a move runs the rail carries data-moving, so that when it has come to rest can be
// read from outside (the end-to-end tests do).
function move_to(rail: HTMLElement, left: number, resent = 0): void {
  aim = { rail, left, from: rail.scrollLeft, since: performance.now(), resent };
  rail.toggleAttribute('data-moving', true);
  rail.scrollTo({ left, behavior: reduced_motion() ? 'auto' : 'smooth' });
  // Settled even when no scroll comes (the rail already stands there).
  settle_rail(rail);
}

function end_move(rail: HTMLElement): void {
  aim = undefined;
  rail.toggleAttribute('data-moving', false);
}

// Whether the rail stands on the way from where the move set out to where it goes.
function on_the_way(left: number, from: number, to: number): boolean {
  return left >= Math.min(from, to) - 1 && left <= Math.max(from, to) + 1;
}

export function scroll_rail(direction: -1 | 1): void {
  const rail = globalThis.document?.getElementById('rail');
  if (!rail) return;
  const pitch = pitch_of(rail);
  if (pitch <= 0) return;
  const from = aim?.rail === rail ? aim.left : rail.scrollLeft;
  move_to(rail, column_start(from, pitch, most_of(rail), direction));
}

// For every scroll of the rail: once it is quiet, the rail rests on the nearest column.
// A scroll that takes the rail off a move's way is the user's own (a wheel, a drag): it
// ends the move, which days added later or a stall's resend would otherwise take up
// again and carry the rail back to where the user had been.
export function settle_rail(rail: HTMLElement): void {
  if (aim?.rail === rail && !on_the_way(rail.scrollLeft, aim.from, aim.left)) end_move(rail);
  clearTimeout(settle_timer);
  settle_timer = setTimeout(() => {
    if (aim?.rail === rail && Math.abs(aim.left - rail.scrollLeft) > 1) {
      if (performance.now() - aim.since < move_ms) {
        settle_rail(rail);
        return;
      }
      // Stalled short of its column: the press still counts, so the move goes on.
      if (aim.resent < resends && on_the_way(rail.scrollLeft, aim.from, aim.left)) {
        move_to(rail, aim.left, aim.resent + 1);
        return;
      }
    }
    end_move(rail);
    const pitch = pitch_of(rail);
    const left = column_start(rail.scrollLeft, pitch, most_of(rail));
    if (Math.abs(left - rail.scrollLeft) > 1) move_to(rail, left);
  }, settle_ms);
}

// The rail was placed anew by `shift` pixels (days added before, a resize): a move under
// way goes on to the same column, a jump (`shift` null) ends it.
export function replace_rail_aim(rail: HTMLElement, shift: number | null): void {
  if (aim?.rail !== rail) return;
  if (shift === null) {
    end_move(rail);
    return;
  }
  move_to(rail, column_start(aim.left + shift, pitch_of(rail), most_of(rail)));
}
