// The pinned entries of the settings, as the pins pane lists them.
import { newest_first } from '../time/days';
import { is_daily_entry, type Entry, type NoteIndex } from './types';

// Each pinned id the index knows, newest first; a whole note is listed without its tags.
export function pinned_entries(index: Pick<NoteIndex, 'all'>, pins: readonly string[]): Entry[] {
  const found: Entry[] = [];
  for (const id of new Set(pins)) {
    const entry = index.all.get(id);
    if (entry) found.push(is_daily_entry(entry) ? entry : { ...entry, tags: [] });
  }
  return newest_first(found);
}
