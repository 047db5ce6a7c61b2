import { afterEach, describe, expect, it, vi } from 'vitest';
import { replace_rail_aim, settle_rail } from './rail_scroll';

// A rail of 500 px columns whose scrolls are only recorded: a smooth scroll under way is
// where the test puts it.
function fake_rail(left: number) {
  const moves: number[] = [];
  const marks = new Set<string>();
  const rail = {
    scrollLeft: left,
    scrollWidth: 100_000,
    clientWidth: 990,
    dataset: { pitch: '500' },
    scrollTo: ({ left }: { left: number }) => moves.push(left),
    toggleAttribute: (name: string, on: boolean) => (on ? marks.add(name) : marks.delete(name)),
  };
  return { rail, element: rail as unknown as HTMLElement, moves, moving: () => marks.has('data-moving') };
}

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
});

describe('a scroll during a move of the rail', () => {
  // The rail came to rest at 1240 and moves on to its nearest column, 1000; a scroll comes
  // to `left`, then 35 days are added before the first (the rail placed 17,500 px on).
  it.each([
    ['the move on its way goes on to the same column', 1100, [18_500]],
    ['the move stalled where it set out goes on', 1240, [18_500]],
    ['a scroll of its own past where the move set out ends it', 1600, []],
    ['a scroll of its own past the move\'s column ends it', 300, []],
  ])('%s', (_name, left, after) => {
    vi.useFakeTimers();
    const { rail, element, moves, moving } = fake_rail(1240);
    settle_rail(element);
    vi.advanceTimersByTime(150);
    expect(moves).toEqual([1000]);

    rail.scrollLeft = left;
    settle_rail(element);
    moves.length = 0;
    rail.scrollLeft += 17_500;
    replace_rail_aim(element, 17_500);
    expect(moves).toEqual(after);
    expect(moving()).toBe(after.length > 0);
  });
});
