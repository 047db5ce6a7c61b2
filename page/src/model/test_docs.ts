// Small doc builders shared by the model's tests.
import type { Doc } from './types';

export function note(path: string, extra: Partial<Doc> = {}): Doc {
  return { path, rev: 'r', modified: 0, tags: [], links: [], excerpt: '', daily: null, ...extra };
}

export function daily(path: string, text: string, extra: Partial<Doc> = {}): Doc {
  return note(path, { daily: text, ...extra });
}
