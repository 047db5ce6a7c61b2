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
  static *build(keys: readonly string[]): Generator<void, CharIndex> {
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

function* collect(
  all: ReadonlyMap<string, Entry>,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
): Generator<void, SuggestionCandidate[]> {
  const candidates: SuggestionCandidate[] = [];
  const noteKeys = new Set<string>();
  let n = 0;
  for (const entry of all.values()) {
    if (++n % STEP === 0) yield;
    const item = target_of(entry, byPath, resolve);
    if (!item) continue;
    const { label, key } = labelled(entry);
    if (label === '' || label.startsWith('#')) continue;
    if (!is_daily_entry(item)) noteKeys.add(key);
    candidates.push({ label, item, key, timestamp: entry.timestamp });
  }
  yield;
  candidates.sort(compare_newest_first);
  yield;
  const seenKeys = new Set<string>();
  const seenNotes = new Set<string>();
  return candidates.filter((c) => {
    if (is_daily_entry(c.item)) {
      if (noteKeys.has(c.key) || seenKeys.has(c.key)) return false;
    } else {
      const notePlace = `${c.key}\u0000${c.item.path}`;
      if (seenNotes.has(notePlace)) return false;
      seenNotes.add(notePlace);
    }
    seenKeys.add(c.key);
    return true;
  });
}

function file<K>(map: Map<K, SuggestionCandidate[]>, key: K, c: SuggestionCandidate): void {
  const list = map.get(key);
  if (list) list.push(c);
  else map.set(key, [c]);
}

// The suggester's build, one slice of work per step: the page runs the steps while it is
// idle, so that the first "[[" or capture query finds it made.
export function* link_suggester_steps(
  all: ReadonlyMap<string, Entry>,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
): Generator<void, Suggester> {
  const candidates = yield* collect(all, byPath, resolve);
  const exact = new Map<string, SuggestionCandidate[]>();
  for (const c of candidates) file(exact, c.key, c);
  yield;
  const byChar = yield* CharIndex.build(candidates.map((c) => c.key));
  return suggester_over(candidates, exact, byChar);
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
): Suggester {
  return finish(link_suggester_steps(all, byPath, resolve));
}

function suggester_over(
  candidates: readonly SuggestionCandidate[],
  exact: ReadonlyMap<string, SuggestionCandidate[]>,
  byChar: CharIndex,
): Suggester {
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
    if (missing || shortest < 0) return;
    const given = new Set<string>();
    const fresh = (c: SuggestionCandidate): boolean => {
      if (given.has(c.item.id)) return false;
      given.add(c.item.id);
      return true;
    };
    for (const c of exact.get(key) ?? []) if (fresh(c)) yield c;
    for (const n of byChar.numbers(shortest)) {
      const c = candidates[n];
      if (c.key !== key && c.key.startsWith(key) && fresh(c)) yield c;
    }
    for (const n of byChar.numbers(shortest)) {
      const c = candidates[n];
      if (!c.key.startsWith(key) && c.key.includes(key) && fresh(c)) yield c;
    }
  }

  const suggester = ((query: string) => take_batch(iterate(query))) as Suggester;
  suggester.iterate = iterate;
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
