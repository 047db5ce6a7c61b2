import { afterEach, describe, expect, it, vi } from 'vitest';
import { read_stored, write_stored } from './storage';
import { FullStorage, MemoryStorage, RefusedStorage } from './store/test_support';

afterEach(() => vi.unstubAllGlobals());

describe('read_stored and write_stored', () => {
  it('round-trip JSON and fall back for missing, null and unreadable items', () => {
    const storage = new MemoryStorage();
    vi.stubGlobal('localStorage', storage);
    expect(write_stored('height', 50)).toEqual({ ok: true });
    expect(read_stored('height', 34)).toBe(50);
    storage.setItem('size', 'null');
    storage.setItem('sticky', '{not json');
    expect([read_stored('size', 14), read_stored('sticky', false), read_stored('missing', 'x')]).toEqual([14, false, 'x']);
  });

  it.each([
    ['full', () => new FullStorage()],
    ['refused', () => new RefusedStorage()],
  ])('never throw when storage is %s', (_, make) => {
    vi.stubGlobal('localStorage', make());
    expect(read_stored('height', 34)).toBe(34);
    const written = write_stored('height', 40);
    expect(written.ok).toBe(false);
  });

  it('never throw when merely touching localStorage throws', () => {
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    try {
      expect(read_stored('height', 34)).toBe(34);
      expect(write_stored('height', 40).ok).toBe(false);
    } finally {
      delete (globalThis as { localStorage?: Storage }).localStorage;
    }
  });
});
