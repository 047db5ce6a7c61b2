// Moving the rail by one column, from the edge buttons, the swipe and the keyboard.
import { rail_step } from '../model/rail';
import { reduced_motion } from './environment';

export function scroll_rail(direction: -1 | 1): void {
  const rail = globalThis.document?.getElementById('rail');
  if (!rail) return;
  const first = rail.querySelector<HTMLElement>('.column');
  const width = first?.getBoundingClientRect().width ?? 0;
  rail.scrollBy({ left: rail_step(width, direction), behavior: reduced_motion() ? 'auto' : 'smooth' });
}
