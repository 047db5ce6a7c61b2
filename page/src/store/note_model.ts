// The note model as the store uses it, and lookups that keep the store independent of
// how the index holds its maps.
import type { Doc, Entry, NoteIndex } from '../model';

export {
  add_days,
  build_note_index,
  build_timeline,
  day_text,
  is_calendar_day,
  is_daily_entry,
  local_time,
  type Doc,
  type Entry,
  type NoteIndex,
  type Timeline,
} from '../model';

export function day_files(index: NoteIndex, day: string): Entry[] {
  return index.dayFiles.get(day) ?? [];
}

export function indexed_doc(index: NoteIndex, path: string): Doc | undefined {
  return index.byPath.get(path);
}

export function indexed_entry(index: NoteIndex, id: string): Entry | undefined {
  return index.all.get(id);
}
