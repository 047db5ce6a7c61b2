// Note suggestions for the capture field: every note and linkable daily entry filed
// under each character of its key, so that a query only walks the shortest such list.
import { translate } from '../i18n/messages';
import { compare_newest_first } from '../time/days';
import { link_name_for } from './links';
import { strip_md } from './names';
import {
  is_daily_entry,
  type Doc,
  type Entry,
  type Resolve,
  type Result,
  type Suggester,
  type SuggestionCandidate,
} from './types';

export const BATCH_SIZE = 10;
// Entries or keys handled between two steps of a sliced build.
const STEP = 1024;
const UNLINKABLE_PATH = /[[\]|#\n\r]/;
const WHITE_SPACE = /\p{White_Space}/gu;
const HAN = /^\p{Script=Han}$/u;

const ASCII = /^[\x00-\x7f]*$/;
const ASCII_WHITE_SPACE = /[\t-\r ]/g;

// Characters that NFKC leaves as they are and that have no case (CJK ideographs, kana,
// the common CJK brackets and stops), the ideographic space, and the full-width forms of
// ASCII, which NFKC turns into ASCII. A label of these and ASCII gets the key that NFKC
// would give it without the cost of normalising.
const CJK_LABEL = /^[\x00-\x7f\u3000-\u3002\u3008-\u3011\u3041-\u3096\u30a1-\u30fa\u30fc\u3400-\u4dbf\u4e00-\u9fff\uff01-\uff5e]*$/;
const FULL_WIDTH = /[\uff01-\uff5e]/g;
const CJK_WHITE_SPACE = /[\t-\r \u3000]/g;
const half_width = (c: string) => String.fromCharCode(c.charCodeAt(0) - 0xfee0);

export function suggestion_key(label: string): string {
  // Most labels are plain ASCII, which NFKC leaves as it is.
  if (ASCII.test(label)) return label.toLowerCase().replace(ASCII_WHITE_SPACE, '');
  if (CJK_LABEL.test(label)) return label.replace(FULL_WIDTH, half_width).toLowerCase().replace(CJK_WHITE_SPACE, '');
  return label.normalize('NFKC').toLowerCase().replace(WHITE_SPACE, '');
}

// The candidates by character (code point): every candidate is filed once under each
// distinct character of its key, in candidate order (newest first), so that a query
// walks only the shortest list of its characters. With some hundred thousand candidates
// that is millions of places, kept in one typed array that two passes over the keys fill:
// the first counts each character's candidates, the second files them.
class CharIndex {
  // Bucket number by BMP code point (-1 for none); other code points in a map.
  readonly #bmp: Int32Array;
  readonly #astral: Map<number, number>;
  readonly #start: Int32Array;
  readonly #count: Int32Array;
  readonly #slots: Int32Array;

  private constructor(bmp: Int32Array, astral: Map<number, number>, start: Int32Array, count: Int32Array, slots: Int32Array) {
    this.#bmp = bmp;
    this.#astral = astral;
    this.#start = start;
    this.#count = count;
    this.#slots = slots;
  }

  // Yields now and then, so that the build can run in slices.
  static *build(candidates: readonly SuggestionCandidate[]): Generator<void, CharIndex> {
    const keys = candidates.map((c) => c.key);
    const bmp = new Int32Array(0x10000).fill(-1);
    const astral = new Map<number, number>();
    let buckets = 0;
    // The keys as bucket numbers, one run per key, so that the second pass reads no text.
    let length = 0;
    for (const key of keys) length += key.length;
    const runs = new Int32Array(length);
    const ends = new Int32Array(keys.length);
    let counts = new Int32Array(256);
    let stamps = new Int32Array(256).fill(-1);
    let at = 0;
    for (let n = 0; n < keys.length; n++) {
      if (n % STEP === STEP - 1) yield;
      const key = keys[n];
      for (let i = 0; i < key.length; i++) {
        let point = key.charCodeAt(i);
        if (point >= 0xd800 && point <= 0xdbff) {
          point = key.codePointAt(i)!;
          if (point > 0xffff) i++;
        }
        let bucket = point <= 0xffff ? bmp[point] : (astral.get(point) ?? -1);
        if (bucket < 0) {
          bucket = buckets++;
          if (point <= 0xffff) bmp[point] = bucket;
          else astral.set(point, bucket);
          if (bucket >= counts.length) {
            counts = grown(counts, 0);
            stamps = grown(stamps, -1);
          }
        }
        runs[at++] = bucket;
        if (stamps[bucket] !== n) {
          stamps[bucket] = n;
          counts[bucket]++;
        }
      }
      ends[n] = at;
    }
    yield;
    const start = new Int32Array(buckets);
    let total = 0;
    for (let b = 0; b < buckets; b++) {
      start[b] = total;
      total += counts[b];
    }
    const slots = new Int32Array(total);
    const filled = start.slice();
    stamps.fill(-1);
    for (let n = 0, i = 0; n < keys.length; n++) {
      if (n % STEP === STEP - 1) yield;
      for (const end = ends[n]; i < end; i++) {
        const bucket = runs[i];
        if (stamps[bucket] === n) continue;
        stamps[bucket] = n;
        slots[filled[bucket]++] = n;
      }
    }
    return new CharIndex(bmp, astral, start, counts.slice(0, buckets), slots);
  }

  // -1 when no key holds the code point.
  bucket(point: number): number {
    return point <= 0xffff ? this.#bmp[point] : (this.#astral.get(point) ?? -1);
  }

  size(bucket: number): number {
    return this.#count[bucket];
  }

  // The candidate numbers of one bucket, in candidate order.
  *numbers(bucket: number): IterableIterator<number> {
    const end = this.#start[bucket] + this.#count[bucket];
    for (let i = this.#start[bucket]; i < end; i++) yield this.#slots[i];
  }
}

function grown(array: Int32Array, fill: number): Int32Array<ArrayBuffer> {
  const next = new Int32Array(array.length * 2).fill(fill);
  next.set(array);
  return next;
}

function for_each_code_point(key: string, visit: (point: number) => void): void {
  for (let i = 0; i < key.length; i++) {
    const point = key.codePointAt(i)!;
    if (point > 0xffff) i++;
    visit(point);
  }
}

export function take_batch<T>(items: Iterator<T>, size = BATCH_SIZE): T[] {
  const batch: T[] = [];
  while (batch.length < size) {
    const next = items.next();
    if (next.done) break;
    batch.push(next.value);
  }
  return batch;
}

function cut_label(title: string): string {
  if (title.length <= 160) return title.trim();
  return Array.from(title).slice(0, 160).join('').trim();
}

// Labels and keys by entry: entries of the daily notes that a write left alone are the
// same objects in the next index, so the suggester made after a write only labels the new.
const labels = new WeakMap<Entry, { label: string; key: string }>();

function labelled(entry: Entry): { label: string; key: string } {
  let made = labels.get(entry);
  if (!made) {
    const label = cut_label(entry.title);
    made = { label, key: suggestion_key(label) };
    labels.set(entry, made);
  }
  return made;
}

function target_of(
  entry: Entry,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
): Entry | undefined {
  const target = entry.link !== undefined ? resolve(entry.link) : entry;
  if (!target) return undefined;
  if (!is_daily_entry(target)) {
    const doc = byPath.get(target.path);
    if (!doc || doc.daily !== null) return undefined;
  }
  if (UNLINKABLE_PATH.test(target.path)) return undefined;
  // A block id written twice in one file does not lead back to this entry.
  if (target.suffix !== '' && resolve(`${target.path}#${target.suffix.trim()}`)?.id !== target.id) {
    return undefined;
  }
  return target;
}

// The candidate an entry offers, if any.
function candidate_of(
  entry: Entry,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
): SuggestionCandidate | undefined {
  const item = target_of(entry, byPath, resolve);
  if (!item) return undefined;
  const { label, key } = labelled(entry);
  if (label === '' || label.startsWith('#')) return undefined;
  return { label, item, key, timestamp: entry.timestamp };
}

// Every entry's candidate in the order of `all`, with where it came from: the entry's doc
// and its place there (-1 for the note itself), which order candidates of one timestamp.
interface Placed {
  candidate: SuggestionCandidate;
  source: Entry;
  path: string;
  place: number;
}

function* collect(
  all: ReadonlyMap<string, Entry>,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
): Generator<void, Placed[]> {
  const placed: Placed[] = [];
  let n = 0;
  let path = '';
  let place = -1;
  for (const entry of all.values()) {
    if (++n % STEP === 0) yield;
    if (entry.path !== path || !is_daily_entry(entry)) {
      path = entry.path;
      place = -1;
    } else place++;
    const candidate = candidate_of(entry, byPath, resolve);
    if (candidate) placed.push({ candidate, source: entry, path, place });
  }
  yield;
  placed.sort((a, b) => compare_newest_first(a.candidate, b.candidate));
  return placed;
}

// What an update of the suggester needs besides the candidates: the candidates by the
// path of the doc they came from, the entries that are links by the key of their target,
// and how many note candidates have each key.
interface Built {
  candidates: readonly SuggestionCandidate[];
  sources: readonly Entry[];
  paths: readonly string[];
  places: Int32Array;
  exact: ReadonlyMap<string, number[]>;
  byChar: CharIndex;
  byDoc: Map<string, number[]>;
  links: Map<string, Set<Entry>>;
}

// Candidates added by updates, in their place among the built ones: `point` is how many
// built candidates come before them.
interface Added {
  candidate: SuggestionCandidate;
  source: Entry;
  path: string;
  place: number;
  point: number;
}

interface State {
  built: Built;
  // Built candidates that updates took out.
  dropped: Uint8Array;
  added: readonly Added[];
  noteKeys: ReadonlyMap<string, number>;
  // An update builds on the state once; a second one from the same state builds anew.
  spent: boolean;
}

const states = new WeakMap<Suggester, State>();

function count(map: Map<string, number>, key: string, by: number): void {
  const n = (map.get(key) ?? 0) + by;
  if (n === 0) map.delete(key);
  else map.set(key, n);
}

// The suggester's build, one slice of work per step: the page runs the steps while it is
// idle, so that the first "[[" or capture query finds it made.
export function* link_suggester_steps(
  all: ReadonlyMap<string, Entry>,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
  linkKey: (link: string) => string,
): Generator<void, Suggester> {
  const placed = yield* collect(all, byPath, resolve);
  const candidates = placed.map((p) => p.candidate);
  const sources = placed.map((p) => p.source);
  const paths = placed.map((p) => p.path);
  const places = Int32Array.from(placed, (p) => p.place);
  const exact = new Map<string, number[]>();
  const byDoc = new Map<string, number[]>();
  const noteKeys = new Map<string, number>();
  for (let n = 0; n < candidates.length; n++) {
    const c = candidates[n];
    file(exact, c.key, n);
    file(byDoc, paths[n], n);
    if (!is_daily_entry(c.item)) count(noteKeys, c.key, 1);
  }
  yield;
  const links = new Map<string, Set<Entry>>();
  for (const entry of all.values()) if (entry.link !== undefined) add_link(links, linkKey(entry.link), entry);
  yield;
  const byChar = yield* CharIndex.build(candidates);
  const built: Built = { candidates, sources, paths, places, exact, byChar, byDoc, links };
  return suggester_over({ built, dropped: new Uint8Array(candidates.length), added: [], noteKeys, spent: false });
}

function file<V>(map: Map<string, V[]>, key: string, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

function add_link(links: Map<string, Set<Entry>>, key: string, entry: Entry): void {
  const set = links.get(key);
  if (set) set.add(entry);
  else links.set(key, new Set([entry]));
}

// Runs the rest of a build at once.
export function finish<T>(steps: Generator<void, T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

export function build_link_suggester(
  all: ReadonlyMap<string, Entry>,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
  linkKey: (link: string) => string = (link) => link,
): Suggester {
  return finish(link_suggester_steps(all, byPath, resolve, linkKey));
}

// A write changed some docs, each keeping its path; the others are the same objects in
// the same order. `entries` gives a changed doc's entries in the order of `all`, its
// note first; `keys` the link keys that lead to a doc by its path and by its name.
export interface SuggesterChange {
  paths: ReadonlySet<string>;
  entries: (path: string) => readonly Entry[];
  keys: (path: string) => readonly string[];
  // The place of a doc in the new list.
  order: { get(path: string): number | undefined };
  byPath: ReadonlyMap<string, Doc>;
  resolve: Resolve;
  linkKey: (link: string) => string;
}

// Past this many added candidates a full build costs less than the queries' detours.
const MOST_ADDED = 4096;

// The suggester after a change, made from the one before by dropping the candidates of
// the changed docs and of the links that lead to them and adding them anew; undefined
// when it has to be built in full.
export function updated_suggester(previous: Suggester, change: SuggesterChange): Suggester | undefined {
  const state = states.get(previous);
  if (!state || state.spent) return undefined;
  const { built } = state;
  const { paths, entries, order, byPath, resolve, linkKey } = change;
  // Links of other docs that led, or now lead, to a changed doc.
  const redo = new Set<Entry>();
  for (const path of paths) {
    for (const key of change.keys(path)) {
      for (const entry of built.links.get(key) ?? []) if (!paths.has(entry.path)) redo.add(entry);
    }
  }
  const out = (path: string, source: Entry) => paths.has(path) || redo.has(source);

  const dropped = state.dropped.slice();
  const noteKeys = new Map(state.noteKeys);
  const drop = (c: SuggestionCandidate) => {
    if (!is_daily_entry(c.item)) count(noteKeys, c.key, -1);
  };
  const redoPaths = new Set<string>();
  for (const entry of redo) redoPaths.add(entry.path);
  for (const path of [...paths, ...redoPaths]) {
    for (const n of built.byDoc.get(path) ?? []) {
      if (dropped[n] || !out(path, built.sources[n])) continue;
      dropped[n] = 1;
      drop(built.candidates[n]);
    }
  }
  const kept: Added[] = [];
  for (const a of state.added) {
    if (out(a.path, a.source)) drop(a.candidate);
    else kept.push(a);
  }

  // The candidates anew, each placed among the built ones that were kept.
  const fresh: Added[] = [];
  const add = (source: Entry, path: string, place: number) => {
    const candidate = candidate_of(source, byPath, resolve);
    if (!candidate) return;
    if (!is_daily_entry(candidate.item)) count(noteKeys, candidate.key, 1);
    fresh.push({ candidate, source, path, place, point: point_of(built, dropped, order, candidate, path, place) });
  };
  for (const path of paths) {
    const list = entries(path);
    for (let i = 0; i < list.length; i++) add(list[i], path, i - 1);
  }
  for (const path of redoPaths) {
    const list = entries(path);
    for (let i = 0; i < list.length; i++) if (redo.has(list[i])) add(list[i], path, i - 1);
  }
  const added = [...kept, ...fresh];
  if (added.length > MOST_ADDED) return undefined;
  const rank = (a: Added) => order.get(a.path) ?? -1;
  added.sort(
    (a, b) => a.point - b.point || compare_newest_first(a.candidate, b.candidate) || rank(a) - rank(b) || a.place - b.place,
  );

  // The links by key, the changed docs' read anew.
  for (const set of built.links.values()) for (const entry of set) if (paths.has(entry.path)) set.delete(entry);
  for (const path of paths) {
    for (const entry of entries(path)) if (entry.link !== undefined) add_link(built.links, linkKey(entry.link), entry);
  }
  state.spent = true;
  return suggester_over({ built, dropped, added, noteKeys, spent: false });
}

// How many built candidates come before a new one: those with a later timestamp, and of
// the same timestamp those of an earlier doc or an earlier place in the same doc.
function point_of(
  built: Built,
  dropped: Uint8Array,
  order: SuggesterChange['order'],
  candidate: SuggestionCandidate,
  path: string,
  place: number,
): number {
  const { candidates } = built;
  const stamp = candidate.timestamp || 0;
  let low = 0;
  let high = candidates.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if ((candidates[mid].timestamp || 0) > stamp) low = mid + 1;
    else high = mid;
  }
  let point = low;
  const rank = order.get(path) ?? -1;
  for (let n = low; n < candidates.length && (candidates[n].timestamp || 0) === stamp; n++) {
    if (dropped[n]) continue;
    const other = order.get(built.paths[n]) ?? -1;
    if (other < rank || (other === rank && built.places[n] < place)) point = n + 1;
  }
  return point;
}

function suggester_over(state: State): Suggester {
  const { built, dropped, added, noteKeys } = state;
  const { candidates, exact, byChar } = built;

  // The built candidates of one list merged with the added ones that pass `test`, in
  // candidate order.
  function* merged(numbers: Iterable<number>, test: (c: SuggestionCandidate) => boolean): IterableIterator<SuggestionCandidate> {
    let next = 0;
    const take_added = function* (before: number): IterableIterator<SuggestionCandidate> {
      for (; next < added.length && added[next].point <= before; next++) {
        if (test(added[next].candidate)) yield added[next].candidate;
      }
    };
    for (const n of numbers) {
      if (dropped[n]) continue;
      const c = candidates[n];
      if (!test(c)) continue;
      yield* take_added(n);
      yield c;
    }
    yield* take_added(Infinity);
  }

  function* iterate(query: string): IterableIterator<SuggestionCandidate> {
    const key = suggestion_key(query);
    if (key === '') return;
    if (key.length <= 2 && [...key].length === 1 && !HAN.test(key)) return;
    let shortest = -1;
    let missing = false;
    for_each_code_point(key, (point) => {
      const bucket = byChar.bucket(point);
      if (bucket < 0) missing = true;
      else if (shortest < 0 || byChar.size(bucket) < byChar.size(shortest)) shortest = bucket;
    });
    // A character that only added candidates hold: they alone can match.
    const none: number[] = [];
    if (missing || shortest < 0) {
      if (added.length === 0) return;
      shortest = -1;
    }
    const bucket = () => (shortest < 0 ? none : byChar.numbers(shortest));
    // Daily entries that repeat a note or a newer candidate, and notes of one key and
    // path after the first, are not offered; candidates of one key come in one group.
    const seenKeys = new Set<string>();
    const seenNotes = new Set<string>();
    const given = new Set<string>();
    const offered = (c: SuggestionCandidate): boolean => {
      if (is_daily_entry(c.item)) {
        if (noteKeys.has(c.key) || seenKeys.has(c.key)) return false;
      } else {
        const notePlace = `${c.key}\u0000${c.item.path}`;
        if (seenNotes.has(notePlace)) return false;
        seenNotes.add(notePlace);
      }
      seenKeys.add(c.key);
      if (given.has(c.item.id)) return false;
      given.add(c.item.id);
      return true;
    };
    for (const c of merged(exact.get(key) ?? none, (c) => c.key === key)) if (offered(c)) yield c;
    for (const c of merged(bucket(), (c) => c.key !== key && c.key.startsWith(key))) if (offered(c)) yield c;
    for (const c of merged(bucket(), (c) => !c.key.startsWith(key) && c.key.includes(key))) if (offered(c)) yield c;
  }

  const suggester = ((query: string) => take_batch(iterate(query))) as Suggester;
  suggester.iterate = iterate;
  states.set(suggester, state);
  return suggester;
}

function bracket_safe(label: string): string {
  return label.replace(/\[/g, '［').replace(/\]/g, '］').replace(/\|/g, '｜');
}

export function suggestion_link_text(docs: readonly Doc[], candidate: SuggestionCandidate): Result<string> {
  const { item, label } = candidate;
  if (!is_daily_entry(item)) {
    const name = link_name_for(docs, item.path);
    const alias = label === item.title ? '' : `|${bracket_safe(label)}`;
    return { ok: true, value: `[[${name}${alias}]]` };
  }
  if (item.suffix === '') return { ok: false, error: translate('找不到原便條的區塊識別碼') };
  return { ok: true, value: `[[${strip_md(item.path)}#${item.suffix.trim()}|${bracket_safe(label)}]]` };
}
