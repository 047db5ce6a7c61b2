// The page's only way to the native side: the interface that the shell injects at
// document start as the frozen object `window.__QUILLNEST__`. Everything else on the
// page calls invoke and listen from here, so tests can put a fake in its place.

export type Unlisten = () => void;

export interface PageInterface {
  // Runs a named command; resolves with its answer, rejects with its failure value.
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

declare global {
  var __QUILLNEST__: PageInterface | undefined;
}

let replacement: PageInterface | undefined;

// Puts `fake` in place of the injected interface (undefined restores it).
export function setPageInterface(fake: PageInterface | undefined): void {
  replacement = fake;
}

function pageInterface(): PageInterface {
  const found = replacement ?? globalThis.__QUILLNEST__;
  if (!found) throw new Error('The native page interface is missing.');
  return found;
}

// A failure of the shell itself, thrown or rejected, reaches the caller as a rejection
// carrying the value unchanged: command failures are strings and are shown as they came.
export function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    pageInterface().invoke(cmd, args).then((answer) => resolve(answer as T), reject);
  });
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return new Promise<Unlisten>((resolve, reject) => {
    pageInterface()
      .listen(event, (payload) => handler(payload as T))
      .then(resolve, reject);
  });
}
