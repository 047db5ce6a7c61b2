// The web view's local storage, as JSON values. Storage can be missing, refused
// (private mode, policy) or full; none of that may take the page down, so reads fall
// back to a default and writes answer their failure as a value for the caller to show.

// `full` when the quota is used up; any other failure means storage is refused.
export type StoreWrite = { ok: true } | { ok: false; full: boolean };

function page_storage(): Storage | null {
  // Merely touching `localStorage` throws when the browser refuses storage.
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// The stored value, or the fallback when the item is missing, holds null or does not parse.
export function read_stored<T>(key: string, fallback: T): T {
  try {
    const text = page_storage()?.getItem(key);
    if (text == null) return fallback;
    const value: unknown = JSON.parse(text);
    return value == null ? fallback : (value as T);
  } catch {
    return fallback;
  }
}

export function write_stored(key: string, value: unknown): StoreWrite {
  return store_json(key, () => JSON.stringify(value));
}

// The same for a value whose JSON text the caller has made (a large record made in parts).
export function write_stored_json(key: string, json: string): StoreWrite {
  return store_json(key, () => json);
}

function store_json(key: string, json: () => string): StoreWrite {
  try {
    const storage = page_storage();
    if (!storage) return { ok: false, full: false };
    storage.setItem(key, json());
    return { ok: true };
  } catch (error) {
    return { ok: false, full: error instanceof DOMException && error.name === 'QuotaExceededError' };
  }
}

export function remove_stored(key: string): void {
  try {
    page_storage()?.removeItem(key);
  } catch {
    // Nothing stored can be left behind where storage is refused.
  }
}

// Plain-text items (not JSON), for keys whose stored form is a bare word or number.
export function read_stored_text(key: string): string | null {
  try {
    return page_storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function write_stored_text(key: string, value: string): boolean {
  try {
    const storage = page_storage();
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}
