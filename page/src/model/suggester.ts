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


// Characters that NFKC leaves as they are and that have no case (CJK ideographs, kana,
// the common CJK brackets and stops), the ideographic space, and the full-width forms of
// ASCII, which NFKC turns into ASCII. A label of these and ASCII gets the key that NFKC
// would give it without the cost of normalising.
const CJK_LABEL = /^[\x00-\x7f\u3000-\u3002\u3008-\u3011\u3041-\u3096\u30a1-\u30fa\u30fc\u3400-\u4dbf\u4e00-\u9fff\uff01-\uff5e]*$/;
const FULL_WIDTH = /[\uff01-\uff5e]/g;
const CJK_WHITE_SPACE = /[\t-\r \u3000]/g;
const half_width = (c: string) => String.fromCharCode(c.charCodeAt(0) - 0xfee0);

const ASCII = /^[\x00-\x7f]*$/;
const ASCII_WHITE_SPACE = /[\t-\r ]/g;

// Room for the key of an ASCII label, as char codes: a plain list, which both engines the
// page runs on turn into a string faster than a typed array.
const asciiKey: number[] = [];

// The key of a label that is all ASCII, which NFKC leaves as it is, in one look along it
// (a regular expression's replace costs several times as much); undefined for any other.
function ascii_key(label: string): string | undefined {
  // A call takes only so many arguments; labels are cut far shorter, a query may not be.
  if (label.length > 1024) return ASCII.test(label) ? label.toLowerCase().replace(ASCII_WHITE_SPACE, '') : undefined;
  const out = asciiKey;
  let n = 0;
  let changed = false;
  for (let i = 0; i < label.length; i++) {
    const c = label.charCodeAt(i);
    if (c >= 0x80) return undefined;
    if (c === 0x20 || (c >= 0x09 && c <= 0x0d)) changed = true;
    else if (c >= 0x41 && c <= 0x5a) {
      out[n++] = c + 0x20;
      changed = true;
    } else out[n++] = c;
  }
  if (!changed) return label;
  out.length = n;
  return String.fromCharCode.apply(null, out);
}

export function suggestion_key(label: string): string {
  const ascii = ascii_key(label);
  if (ascii !== undefined) return ascii;
  if (CJK_LABEL.test(label)) return label.replace(FULL_WIDTH, half_width).toLowerCase().replace(CJK_WHITE_SPACE, '');
  return label.normalize('NFKC').toLowerCase().replace(WHITE_SPACE, '');
}

// The candidates by character (code point): every candidate is filed once under each
// distinct character of its key, in candidate order (newest first), so that a query
// walks only the shortest list of its characters. With some hundred thousand candidates
// that is millions of places, kept in one typed array that two passes fill: the first
// counts each character's candidates and notes each key's distinct characters, the
// second files the candidates from those notes alone.
class CharIndex {
  // Bucket number by BMP code point (-1 for none); other code points in a map.
  readonly #bmp: Int32Array;
  readonly #astral: Map<number, number>;
  readonly #start: Int32Array;
  readonly #count: Int32Array;
  readonly #slots: Int32Array;
  // Each key's length, which spares reading most keys when one is looked for.
  readonly #lengths: Int32Array;

  private constructor(
    bmp: Int32Array,
    astral: Map<number, number>,
    start: Int32Array,
    count: Int32Array,
    slots: Int32Array,
    lengths: Int32Array,
  ) {
    this.#bmp = bmp;
    this.#astral = astral;
    this.#start = start;
    this.#count = count;
    this.#slots = slots;
    this.#lengths = lengths;
  }

  // Yields now and then, so that the build can run in slices; the loops themselves are
  // plain functions over a slice of keys, which the engine optimises better.
  static *build(keys: readonly string[]): Generator<void, CharIndex> {
    let length = 0;
    for (const key of keys) length += key.length;
    const pass = new FirstPass(length, keys.length);
    for (let from = 0; from < keys.length; from += STEP) {
      pass.read(keys, from, Math.min(keys.length, from + STEP));
      yield;
    }
    const { bmp, astral, buckets, counts, runs, ends, lengths } = pass;
    const start = new Int32Array(buckets);
    let total = 0;
    for (let b = 0; b < buckets; b++) {
      start[b] = total;
      total += counts[b];
    }
    const slots = new Int32Array(total);
    const filled = start.slice();
    for (let from = 0; from < keys.length; from += STEP) {
      file_slice(runs, ends, slots, filled, from, Math.min(keys.length, from + STEP));
      yield;
    }
    return new CharIndex(bmp, astral, start, counts.slice(0, buckets), slots, lengths);
  }

  // -1 when no key holds the code point.
  bucket(point: number): number {
    return point <= 0xffff ? this.#bmp[point] : (this.#astral.get(point) ?? -1);
  }

  size(bucket: number): number {
    return this.#count[bucket];
  }

  // The candidate numbers of one bucket whose key is `key`, in candidate order: one
  // tight look along the list, which a map of every key would cost more to build.
  holding(bucket: number, key: string, keys: readonly string[]): number[] {
    const found: number[] = [];
    const end = this.#start[bucket] + this.#count[bucket];
    for (let i = this.#start[bucket]; i < end; i++) {
      const n = this.#slots[i];
      if (this.#lengths[n] === key.length && keys[n] === key) found.push(n);
    }
    return found;
  }

  // The candidate numbers of one bucket, in candidate order.
  *numbers(bucket: number): IterableIterator<number> {
    const end = this.#start[bucket] + this.#count[bucket];
    for (let i = this.#start[bucket]; i < end; i++) yield this.#slots[i];
  }
}

// The first pass of the character index: buckets for the code points, and for each key
// its distinct buckets, one run per key (`ends` gives where each run ends).
class FirstPass {
  readonly bmp = new Int32Array(0x10000).fill(-1);
  readonly astral = new Map<number, number>();
  buckets = 0;
  counts = new Int32Array(256);
  // The key that last counted each bucket.
  stamps = new Int32Array(256).fill(-1);
  readonly runs: Int32Array;
  readonly ends: Int32Array;
  readonly lengths: Int32Array;
  #at = 0;

  constructor(length: number, keys: number) {
    this.runs = new Int32Array(length);
    this.ends = new Int32Array(keys);
    this.lengths = new Int32Array(keys);
  }

  read(keys: readonly string[], from: number, to: number): void {
    const { bmp, runs, ends } = this;
    let { counts, stamps } = this;
    let at = this.#at;
    for (let n = from; n < to; n++) {
      const key = keys[n];
      this.lengths[n] = key.length;
      for (let i = 0; i < key.length; i++) {
        let point = key.charCodeAt(i);
        let bucket: number;
        if (point < 0xd800 || point > 0xdbff) bucket = bmp[point];
        else {
          point = key.codePointAt(i)!;
          if (point > 0xffff) i++;
          bucket = point <= 0xffff ? bmp[point] : (this.astral.get(point) ?? -1);
        }
        if (bucket < 0) {
          bucket = this.buckets++;
          if (point <= 0xffff) bmp[point] = bucket;
          else this.astral.set(point, bucket);
          if (bucket >= counts.length) {
            counts = this.counts = grown(counts, 0);
            stamps = this.stamps = grown(stamps, -1);
          }
        }
        if (stamps[bucket] !== n) {
          stamps[bucket] = n;
          counts[bucket]++;
          runs[at++] = bucket;
        }
      }
      ends[n] = at;
    }
    this.#at = at;
  }
}

function file_slice(runs: Int32Array, ends: Int32Array, slots: Int32Array, filled: Int32Array, from: number, to: number): void {
  for (let n = from, i = from === 0 ? 0 : ends[from - 1]; n < to; n++) {
    for (const end = ends[n]; i < end; i++) slots[filled[runs[i]]++] = n;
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

// The label an entry is offered under; undefined for none.
function label_of(entry: Entry): string | undefined {
  const label = cut_label(entry.title);
  return label === '' || label.startsWith('#') ? undefined : label;
}

// The candidate an entry offers, if any.
export function candidate_of(
  entry: Entry,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
): SuggestionCandidate | undefined {
  const item = target_of(entry, byPath, resolve);
  const label = item && label_of(entry);
  if (!item || label === undefined) return undefined;
  return { label, item, key: suggestion_key(label), timestamp: entry.timestamp };
}

// Every entry's candidate, newest first (in the order of `all` among equal timestamps),
// as parallel lists rather than an object each (a query makes the few it gives): its
// label, item and key, the entry it came from and that entry's place in its doc (-1 for
// the note itself), which orders candidates of one timestamp. The candidates of a doc
// come in runs in the order of `all` (mostly one run per doc): `byDoc` holds each doc's
// as start and end numbers in that order, and `rank` what each of those numbers became
// once sorted.
interface Collected {
  labels: string[];
  items: Entry[];
  keys: string[];
  sources: Entry[];
  places: Int32Array;
  byDoc: Map<string, number[]>;
  rank: Int32Array | undefined;
}

function* collect(
  all: ReadonlyMap<string, Entry>,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
): Generator<void, Collected> {
  const labels: string[] = [];
  const items: Entry[] = [];
  const keys: string[] = [];
  const sources: Entry[] = [];
  const placeList: number[] = [];
  const byDoc = new Map<string, number[]>();
  let run: number[] | undefined;
  let runPath: string | undefined;
  let n = 0;
  let path = '';
  let place = -1;
  for (const entry of all.values()) {
    if (++n % STEP === 0) yield;
    if (entry.path !== path || !is_daily_entry(entry)) {
      path = entry.path;
      place = -1;
    } else place++;
    const item = target_of(entry, byPath, resolve);
    const label = item && label_of(entry);
    if (!item || label === undefined) continue;
    if (path !== runPath) {
      if (run) run.push(labels.length);
      runPath = path;
      run = byDoc.get(path);
      if (run) run.push(labels.length);
      else byDoc.set(path, (run = [labels.length]));
    }
    labels.push(label);
    items.push(item);
    keys.push(suggestion_key(label));
    sources.push(entry);
    placeList.push(place);
  }
  if (run) run.push(labels.length);
  yield;
  const order = newest_first_order(sources);
  if (!order) return { labels, items, keys, sources, places: Int32Array.from(placeList), byDoc, rank: undefined };
  const places = new Int32Array(order.length);
  const rank = new Int32Array(order.length);
  for (let i = 0; i < order.length; i++) {
    places[i] = placeList[order[i]];
    rank[order[i]] = i;
  }
  return {
    labels: order.map((i) => labels[i]),
    items: order.map((i) => items[i]),
    keys: order.map((i) => keys[i]),
    sources: order.map((i) => sources[i]),
    places,
    byDoc,
    rank,
  };
}

// The numbers of the built candidates of the doc at `path`.
function numbers_of_doc(built: Built, path: string): number[] {
  const numbers: number[] = [];
  const runs = built.byDoc.get(path) ?? [];
  for (let r = 0; r < runs.length; r += 2) {
    for (let n = runs[r]; n < runs[r + 1]; n++) numbers.push(built.rank ? built.rank[n] : n);
  }
  return numbers;
}

// The stable newest-first order of the candidates (by the entries they came from) as
// their numbers; undefined when they are in that order already.
function newest_first_order(sources: readonly Entry[]): number[] | undefined {
  const stamps = new Float64Array(sources.length);
  let sorted = true;
  for (let i = 0; i < sources.length; i++) {
    stamps[i] = sources[i].timestamp || 0;
    if (i > 0 && stamps[i] > stamps[i - 1]) sorted = false;
  }
  if (sorted) return undefined;
  const order = Array.from(stamps, (_, i) => i);
  // As compare_newest_first, with the number breaking ties, as a stable sort would.
  return order.sort((a, b) => stamps[b] - stamps[a] || a - b);
}

// The candidates as collected, with what queries and updates need besides: the entries
// that are links by the key of their target, and how many note candidates have each key.
interface Built extends Readonly<Collected> {
  byChar: CharIndex;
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
  const collected = yield* collect(all, byPath, resolve);
  const { items, keys } = collected;
  const noteKeys = new Map<string, number>();
  for (let n = 0; n < items.length; n++) if (!is_daily_entry(items[n])) count(noteKeys, keys[n], 1);
  yield;
  const links = new Map<string, Set<Entry>>();
  for (const entry of all.values()) if (entry.link !== undefined) add_link(links, linkKey(entry.link), entry);
  yield;
  const byChar = yield* CharIndex.build(keys);
  const built: Built = { ...collected, byChar, links };
  return suggester_over({ built, dropped: new Uint8Array(keys.length), added: [], noteKeys, spent: false });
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
  const drop = (item: Entry, key: string) => {
    if (!is_daily_entry(item)) count(noteKeys, key, -1);
  };
  const redoPaths = new Set<string>();
  for (const entry of redo) redoPaths.add(entry.path);
  for (const path of [...paths, ...redoPaths]) {
    for (const n of numbers_of_doc(built, path)) {
      if (dropped[n] || !out(path, built.sources[n])) continue;
      dropped[n] = 1;
      drop(built.items[n], built.keys[n]);
    }
  }
  const kept: Added[] = [];
  for (const a of state.added) {
    if (out(a.path, a.source)) drop(a.candidate.item, a.candidate.key);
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
  const { sources } = built;
  const stamp = candidate.timestamp || 0;
  let low = 0;
  let high = sources.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if ((sources[mid].timestamp || 0) > stamp) low = mid + 1;
    else high = mid;
  }
  let point = low;
  const rank = order.get(path) ?? -1;
  for (let n = low; n < sources.length && (sources[n].timestamp || 0) === stamp; n++) {
    if (dropped[n]) continue;
    const other = order.get(sources[n].path) ?? -1;
    if (other < rank || (other === rank && built.places[n] < place)) point = n + 1;
  }
  return point;
}

function suggester_over(state: State): Suggester {
  const { built, dropped, added, noteKeys } = state;
  const { labels, items, keys, sources, byChar } = built;

  // The built candidates of one list merged with the added ones whose key passes `test`,
  // in candidate order.
  function* merged(numbers: Iterable<number>, test: (key: string) => boolean): IterableIterator<SuggestionCandidate> {
    let next = 0;
    const take_added = function* (before: number): IterableIterator<SuggestionCandidate> {
      for (; next < added.length && added[next].point <= before; next++) {
        if (test(added[next].candidate.key)) yield added[next].candidate;
      }
    };
    for (const n of numbers) {
      if (dropped[n] || !test(keys[n])) continue;
      yield* take_added(n);
      yield { label: labels[n], item: items[n], key: keys[n], timestamp: sources[n].timestamp };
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
    const exact = shortest < 0 ? none : byChar.holding(shortest, key, keys);
    for (const c of merged(exact, (k) => k === key)) if (offered(c)) yield c;
    for (const c of merged(bucket(), (k) => k !== key && k.startsWith(key))) if (offered(c)) yield c;
    for (const c of merged(bucket(), (k) => !k.startsWith(key) && k.includes(key))) if (offered(c)) yield c;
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
