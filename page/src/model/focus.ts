// The focus tracker: one focus at a time on an entry, paused ones parked per entry, and
// the time that ran turned into focus-log records cut at local midnight. The functions
// change the tracker they are given; sessions are replaced, never changed in place.
import { day_text, is_calendar_day } from '../time/days';
import { resolve_link_entry } from './links';
import type { Entry, NoteIndex } from './types';

// One focus-log record, as the native side stores and answers it.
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

export function new_focus_tracker(): FocusTracker {
  return { active: null, parked: {}, pending: [] };
}

function random_key(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export function new_focus_session(entry: Entry, since: number | null): FocusSession {
  return { id: entry.id, title: entry.title, tags: [...entry.tags], elapsed: 0, since, key: random_key() };
}

export function focus_elapsed(session: FocusSession, now = Date.now()): number {
  return session.since === null ? session.elapsed : session.elapsed + Math.max(0, now - session.since);
}

// The first local midnight after `t`: the start of the next local calendar day, even
// where the clock skips midnight itself.
function next_midnight(t: number): number {
  const next = new Date(t);
  next.setHours(24, 0, 0, 0);
  const at = next.getTime();
  return at > t ? at : t + 3_600_000;
}

// The records of the current run up to `end`, one per local day.
export function split_into_intervals(session: FocusSession, end: number): Interval[] {
  const since = session.since;
  if (since === null || !(end > since)) return [];
  const records: Interval[] = [];
  for (let t = since; t < end; ) {
    const stop = Math.min(end, next_midnight(t));
    records.push({
      uid: `${session.key}/${t}`,
      session: session.key,
      day: day_text(t),
      item: session.id,
      title: session.title,
      tags: session.tags,
      start: t,
      end: stop,
    });
    t = stop;
  }
  return records;
}

// The running session's time becomes pending records, and the session pauses.
export function stop_focus_clock(tracker: FocusTracker, now = Date.now()): void {
  const active = tracker.active;
  if (!active || active.since === null) return;
  tracker.pending.push(...split_into_intervals(active, now));
  tracker.active = { ...active, elapsed: focus_elapsed(active, now), since: null };
}

// Focus on `entry` (already the end of its link chain): another entry's session is
// parked, the entry's own parked session is taken up again, else a new one begins.
export function start_focus(tracker: FocusTracker, entry: Entry, now = Date.now()): void {
  if (tracker.active?.id !== entry.id) {
    stop_focus_clock(tracker, now);
    const parked = { ...tracker.parked };
    if (tracker.active) parked[tracker.active.id] = tracker.active;
    const resumed = parked[entry.id];
    delete parked[entry.id];
    tracker.parked = parked;
    tracker.active = resumed ?? new_focus_session(entry, now);
  }
  const active = tracker.active!;
  if (active.since === null) tracker.active = { ...active, title: entry.title, tags: [...entry.tags], since: now };
}

const is_string_list = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');

// Whole milliseconds: the native side reads times and durations as 64-bit integers.
const is_time = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

// The longest record the native side takes (27 hours), and the first instant it cannot
// store (the year 10000).
const longest_record_ms = 97_200_000;
const end_of_time_ms = 253_402_300_800_000;

// A record that the native side accepts. Anything else read back is dropped: one record
// it refuses would make it refuse every write of the records behind it.
export function is_interval(value: unknown): value is Interval {
  if (value === null || typeof value !== 'object') return false;
  const r = value as Record<string, unknown>;
  return (
    typeof r.uid === 'string' &&
    r.uid !== '' &&
    typeof r.session === 'string' &&
    r.session !== '' &&
    typeof r.item === 'string' &&
    r.item !== '' &&
    typeof r.day === 'string' &&
    is_calendar_day(r.day) &&
    typeof r.title === 'string' &&
    is_string_list(r.tags) &&
    is_time(r.start) &&
    is_time(r.end) &&
    r.end > r.start &&
    r.end - r.start <= longest_record_ms &&
    r.end < end_of_time_ms
  );
}

const KEY = /^[0-9a-f]{32}$/;

// A fresh session on `entry` with the stored fields that have the right type and range.
function session_from(stored: Record<string, unknown>, entry: Entry): FocusSession {
  const session = new_focus_session(entry, null);
  if (typeof stored.title === 'string') session.title = stored.title;
  if (is_string_list(stored.tags)) session.tags = [...stored.tags];
  if (is_time(stored.elapsed)) session.elapsed = stored.elapsed;
  if (is_time(stored.since)) session.since = stored.since;
  if (typeof stored.key === 'string' && KEY.test(stored.key)) session.key = stored.key;
  return session;
}

// The entry a stored session names, followed to the end of its link chain.
function stored_entry(index: Pick<NoteIndex, 'all' | 'resolve'>, id: unknown): Entry | undefined {
  if (typeof id !== 'string') return undefined;
  const entry = index.all.get(id);
  return entry && resolve_link_entry(index, entry);
}

// The tracker as stored, with sessions whose entries the index no longer holds left out
// (their pending records are kept: their time did run).
export function restore_focus_tracker(stored: unknown, index: Pick<NoteIndex, 'all' | 'resolve'>): FocusTracker {
  const tracker = new_focus_tracker();
  if (stored === null || typeof stored !== 'object') return tracker;
  const value = stored as Record<string, unknown>;
  if (Array.isArray(value.pending)) tracker.pending = value.pending.filter(is_interval);
  const active = value.active;
  if (active !== null && typeof active === 'object') {
    const record = active as Record<string, unknown>;
    const entry = stored_entry(index, record.id);
    if (entry) tracker.active = session_from(record, entry);
  }
  const parked = value.parked;
  if (parked === null || typeof parked !== 'object' || Array.isArray(parked)) return tracker;
  for (const [id, item] of Object.entries(parked as Record<string, unknown>)) {
    // An older page stored a parked focus as its elapsed time alone.
    const record = typeof item === 'number' ? { id, elapsed: item } : item;
    if (record === null || typeof record !== 'object') continue;
    const fields = record as Record<string, unknown>;
    const entry = stored_entry(index, typeof fields.id === 'string' ? fields.id : id);
    if (entry) park_restored(tracker, { ...session_from(fields, entry), since: null });
  }
  return tracker;
}

// A restored parked session, joined to the restored session of the same entry if any.
function park_restored(tracker: FocusTracker, session: FocusSession): void {
  const active = tracker.active;
  if (active?.id === session.id) {
    tracker.active = { ...active, elapsed: active.elapsed + session.elapsed };
    return;
  }
  const same = tracker.parked[session.id];
  tracker.parked[session.id] = same ? { ...same, elapsed: same.elapsed + session.elapsed } : session;
}
