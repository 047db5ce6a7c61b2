// Records exchanged with the native side, as the commands answer them.

import { new_focus_tracker, type Doc, type FocusSession, type FocusTracker, type Interval } from '../model';

export type { Doc, FocusSession, FocusTracker, Interval };

export interface Snapshot {
  root: string;
  docs: Doc[];
  skipped: number;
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

export function empty_focus_tracker(): FocusTracker {
  return new_focus_tracker();
}
