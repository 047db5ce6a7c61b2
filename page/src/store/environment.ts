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
