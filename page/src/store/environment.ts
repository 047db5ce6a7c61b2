// The few browser facilities the store uses, each safe to call where they are missing
// (tests run without a document).

export function on_window(type: string, handler: (event: Event) => void): void {
  globalThis.window?.addEventListener(type, handler);
}

export function document_has_focus(): boolean {
  try {
    return globalThis.document?.hasFocus() ?? false;
  } catch {
    return false;
  }
}

export function next_frame(callback: () => void): void {
  if (typeof globalThis.requestAnimationFrame === 'function') globalThis.requestAnimationFrame(() => callback());
  else setTimeout(callback, 0);
}

// After the next frame is drawn: work that must not hold up that frame.
export function after_frame(callback: () => void): void {
  next_frame(() => setTimeout(callback, 0));
}

// The body class "leaving" marks the hidden drawer; the stylesheet moves the page out by it.
export function mark_leaving(leaving: boolean): void {
  globalThis.document?.body?.classList.toggle('leaving', leaving);
}

export function reduced_motion(): boolean {
  try {
    return globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
  } catch {
    return false;
  }
}

const idle_slice_ms = 10;

// Runs `step` until it answers true, some milliseconds at a time with the page's events
// handled in between, so that long work never holds up a key press for long. Answers a
// function that stops it.
export function run_while_idle(step: () => boolean): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const slice = () => {
    timer = undefined;
    const end = performance.now() + idle_slice_ms;
    while (!stopped && performance.now() < end) if (step()) return;
    if (!stopped) timer = setTimeout(slice, 0);
  };
  timer = setTimeout(slice, 0);
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}
