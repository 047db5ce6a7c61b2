// The page's note model: pure functions over the docs of a snapshot.
export type {
  Doc,
  Entry,
  NoteIndex,
  Resolve,
  Result,
  Suggester,
  SuggestionCandidate,
  TagGroup,
  TaskBox,
  Timeline,
} from './types';
export { is_daily_entry } from './types';
export { add_days, day_text, entry_day, is_calendar_day, local_time, newest_first } from '../time/days';
export { copy_name, link_key, note_name, strip_md } from './names';
export {
  is_valid_tag,
  map_tags,
  new_tags,
  retag_text,
  scan_line_tags,
  tag_difference,
  tag_pattern,
  tags_of,
  wiki_link_with_tags,
} from './tags';
export {
  add_valid_tags,
  clean_tag_colors,
  group_views,
  tag_class_name,
  tag_color_rules,
  tag_palette,
  ungrouped_name,
  ungrouped_tags,
  validate_tag_settings,
} from './tag_settings';
export { default_settings, read_settings, settings_text, type ReadSettings, type Settings } from './settings';
export {
  focus_elapsed,
  is_interval,
  new_focus_session,
  new_focus_tracker,
  restore_focus_tracker,
  split_into_intervals,
  start_focus,
  stop_focus_clock,
  type FocusSession,
  type FocusTracker,
  type Interval,
} from './focus';
export { pinned_entries } from './pins';
export { summarize_focus_log, type FocusItemTotal, type FocusRow, type FocusSummary } from './focus_summary';
export { format_clock, format_duration, format_hour_minute } from '../time/durations';
export { note_name_from_text, plain_line, shown_links, title_of } from './text';
export { parse_task_box, toggle_task_text, type TaskToggle } from './tasks';
export { DailyEntry, daily_entries, entry_from_doc, parse_daily_entries, plain_entry } from './entries';
export { add_block_ref, new_daily_tags, replace_entry_text } from './edits';
export { find_doc_by_link, link_name_for, link_pieces, resolve_link_entry } from './links';
export { build_note_index } from './note_index';
export { scan_due_dates } from './due_dates';
export { build_timeline } from './timeline';
export {
  BATCH_SIZE,
  build_link_suggester,
  suggestion_key,
  suggestion_link_text,
  take_batch,
} from './suggester';
