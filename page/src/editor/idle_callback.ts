// The web view has no requestIdleCallback. Without it the editor's background parser runs
// in slices of 100 ms, long enough to hold up key presses in a large note. With a deadline
// it still takes at least 25 ms a slice, unless it can ask whether input is waiting: the
// web view cannot say, so here that answer is "yes" once the idle slice is used up, and
// the parser stops there. This module is the first one the page loads, because the editor
// looks for both functions once, when its own module loads.
type IdleCallback = (deadline: { didTimeout: boolean; timeRemaining: () => number }) => void;

const idle_ms = 8;

// The end of the idle slice under way, 0 outside one.
let slice_end = 0;

if (typeof globalThis.requestIdleCallback !== 'function') {
  globalThis.requestIdleCallback = ((callback: IdleCallback) =>
    setTimeout(() => {
      const start = performance.now();
      slice_end = start + idle_ms;
      try {
        callback({ didTimeout: false, timeRemaining: () => Math.max(0, slice_end - performance.now()) });
      } finally {
        slice_end = 0;
      }
    }, 1)) as unknown as typeof globalThis.requestIdleCallback;
  globalThis.cancelIdleCallback = ((handle: number) => clearTimeout(handle)) as typeof globalThis.cancelIdleCallback;
  const page_navigator = globalThis.navigator as (Navigator & { scheduling?: unknown }) | undefined;
  if (page_navigator && page_navigator.scheduling === undefined) {
    Object.defineProperty(page_navigator, 'scheduling', {
      value: { isInputPending: () => slice_end !== 0 && performance.now() >= slice_end },
      configurable: true,
    });
  }
}

export {};
