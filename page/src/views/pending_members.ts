// Store members that other parts of the page provide: the views call them through this
// view of the store, so a member that is not there yet is skipped rather than a crash.
import type { Entry } from '../model';
import type { PageStore } from '../store/page_store';

interface PendingMembers {
  preview(item: Entry, allowed: () => boolean): void | Promise<void>;
  toggleTask(entry: Entry): void | Promise<void>;
  discard(entry: Entry): void | Promise<void>;
  retag(id: string, newTag: string, oldTag: string, keepOld: boolean): unknown;
  wiki(target: string, sourceId: string): unknown;
  escape(): unknown;
}

export function pending(store: PageStore): Partial<PendingMembers> {
  return store as unknown as Partial<PendingMembers>;
}
