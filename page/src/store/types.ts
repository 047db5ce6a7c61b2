// Records exchanged with the native side, as the commands answer them.

import type { Doc } from '../model';

export type { Doc };

export interface Snapshot {
  root: string;
  docs: Doc[];
  skipped: number;
}

export interface Interval {
  uid: string;
  session: string;
  day: string;
  item: string;
  title: string;
  tags: string[];
  start: number;
  end: number;
}

// What the bottom handle shows while the drawer is hidden.
export interface Focus {
  title: string;
  elapsed: number;
  since: number | null;
  finished: boolean;
}

export function empty_snapshot(): Snapshot {
  return { root: '', docs: [], skipped: 0 };
}

export interface FocusSession {
  id: string;
  title: string;
  tags: string[];
  elapsed: number;
  since: number | null;
  key: string;
}

// Per notes folder, kept in local storage under the folder's "focus" key.
export interface FocusTracker {
  active: FocusSession | null;
  parked: Record<string, FocusSession>;
  pending: Interval[];
}

export function empty_focus_tracker(): FocusTracker {
  return { active: null, parked: {}, pending: [] };
}
