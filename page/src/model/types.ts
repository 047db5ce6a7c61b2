// The records the note model works on. `Doc` is the native side's note record as it
// arrives in a snapshot or a write answer; everything else is made from docs here.

export interface Doc {
  path: string;
  rev: string;
  modified: number;
  tags: string[];
  links: string[];
  excerpt: string;
  daily: string | null;
}

export interface TaskBox {
  checked: boolean;
  // Position of the box's mark (the character between the brackets) in the body.
  offset: number;
}

// One list item: a whole note, or one timestamped entry of a daily note. Note entries
// have an empty `time` and `date` and -1 positions; daily entries carry `continuation`
// and, when they have them, `link` and `task`.
export interface Entry {
  id: string;
  path: string;
  title: string;
  tags: string[];
  time: string;
  date: string;
  // Milliseconds since the epoch; NaN when the date or time is not a real one.
  timestamp: number;
  body: string;
  start: number;
  end: number;
  suffix: string;
  link?: string;
  continuation?: string;
  task?: TaskBox;
}

export interface SuggestionCandidate {
  label: string;
  item: Entry;
  key: string;
  timestamp: number;
}

// Called with a query it answers the first batch; `iterate` walks every candidate lazily.
export interface Suggester {
  (query: string): SuggestionCandidate[];
  iterate(query: string): IterableIterator<SuggestionCandidate>;
}

export type Resolve = (link: string) => Entry | undefined;

export interface NoteIndex {
  days: Map<string, Entry[]>;
  dayFiles: Map<string, Entry[]>;
  tagged: Map<string, Entry[]>;
  all: Map<string, Entry>;
  byPath: Map<string, Doc>;
  resolve: Resolve;
  // Built on first read, then kept with the index.
  readonly suggest: Suggester;
  // Runs one slice of the suggester's build; true once it is made.
  buildSuggester(): boolean;
}

export interface Timeline {
  dueByDay: Map<string, Entry[]>;
  dates: string[];
}

// Failures of the text operations are values carrying the message to show.
// A named group of registered tags, as the settings file keeps it.
export interface TagGroup {
  name: string;
  tags: string[];
}

export type Result<T> = { ok: true; value: T } | { ok: false; error: string };

export function is_daily_entry(entry: Entry): boolean {
  return entry.time !== '';
}
