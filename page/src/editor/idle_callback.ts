// The web view has no requestIdleCallback. Without it the editor's background parser runs
// in slices of 100 ms, long enough to hold up key presses in a large note; with a deadline
// it keeps its slices short. This module is the first one the page loads, because the
// editor looks for the function once, when its own module loads.
type IdleCallback = (deadline: { didTimeout: boolean; timeRemaining: () => number }) => void;

const idle_ms = 8;

if (typeof globalThis.requestIdleCallback !== 'function') {
  globalThis.requestIdleCallback = ((callback: IdleCallback) =>
    setTimeout(() => {
      const start = performance.now();
      callback({ didTimeout: false, timeRemaining: () => Math.max(0, idle_ms - (performance.now() - start)) });
    }, 1)) as unknown as typeof globalThis.requestIdleCallback;
  globalThis.cancelIdleCallback = ((handle: number) => clearTimeout(handle)) as typeof globalThis.cancelIdleCallback;
}

export {};
