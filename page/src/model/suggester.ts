// Note suggestions for the capture field: every note and linkable daily entry filed
// under each character of its key, so that a query only walks the shortest such list.
import { translate } from '../i18n/messages';
import { compare_newest_first } from './days';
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
const UNLINKABLE_PATH = /[[\]|#\n\r]/;
const WHITE_SPACE = /\p{White_Space}/gu;
const HAN = /^\p{Script=Han}$/u;

const ASCII = /^[\x00-\x7f]*$/;
const ASCII_WHITE_SPACE = /[\t-\r ]/g;

export function suggestion_key(label: string): string {
  // Most labels are plain ASCII, which NFKC leaves as it is.
  if (ASCII.test(label)) return label.toLowerCase().replace(ASCII_WHITE_SPACE, '');
  return label.normalize('NFKC').toLowerCase().replace(WHITE_SPACE, '');
}

// Candidate lists by character (code point); `stamp` marks the last candidate filed, so
// that a character repeated in one key files it once.
interface Bucket {
  list: SuggestionCandidate[];
  stamp: number;
}

class CharIndex {
  #ascii: Array<Bucket | undefined> = new Array(128).fill(undefined);
  #other = new Map<number, Bucket>();

  get(point: number): Bucket | undefined {
    return point < 128 ? this.#ascii[point] : this.#other.get(point);
  }

  file(point: number, c: SuggestionCandidate, stamp: number): void {
    let bucket = this.get(point);
    if (!bucket) {
      bucket = { list: [], stamp: -1 };
      if (point < 128) this.#ascii[point] = bucket;
      else this.#other.set(point, bucket);
    }
    if (bucket.stamp === stamp) return;
    bucket.stamp = stamp;
    bucket.list.push(c);
  }
}

function for_each_code_point(key: string, visit: (point: number) => void): void {
  for (let i = 0; i < key.length; i++) {
    const point = key.codePointAt(i)!;
    if (point > 0xffff) i++;
    visit(point);
  }
}

function file_key(index: CharIndex, c: SuggestionCandidate, stamp: number): void {
  const key = c.key;
  for (let i = 0; i < key.length; i++) {
    let point = key.charCodeAt(i);
    if (point >= 0xd800 && point <= 0xdbff) {
      point = key.codePointAt(i)!;
      if (point > 0xffff) i++;
    }
    index.file(point, c, stamp);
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

function collect(
  all: ReadonlyMap<string, Entry>,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
): SuggestionCandidate[] {
  const candidates: SuggestionCandidate[] = [];
  const noteKeys = new Set<string>();
  for (const entry of all.values()) {
    const item = target_of(entry, byPath, resolve);
    if (!item) continue;
    const label = cut_label(entry.title);
    if (label === '' || label.startsWith('#')) continue;
    const key = suggestion_key(label);
    if (!is_daily_entry(item)) noteKeys.add(key);
    candidates.push({ label, item, key, timestamp: entry.timestamp });
  }
  candidates.sort(compare_newest_first);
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

export function build_link_suggester(
  all: ReadonlyMap<string, Entry>,
  byPath: ReadonlyMap<string, Doc>,
  resolve: Resolve,
): Suggester {
  const exact = new Map<string, SuggestionCandidate[]>();
  const byChar = new CharIndex();
  const candidates = collect(all, byPath, resolve);
  for (let n = 0; n < candidates.length; n++) {
    const c = candidates[n];
    file(exact, c.key, c);
    file_key(byChar, c, n);
  }

  function* iterate(query: string): IterableIterator<SuggestionCandidate> {
    const key = suggestion_key(query);
    if (key === '') return;
    if (key.length <= 2 && [...key].length === 1 && !HAN.test(key)) return;
    let shortest: SuggestionCandidate[] | undefined;
    let missing = false;
    for_each_code_point(key, (point) => {
      const list = byChar.get(point)?.list;
      if (!list) missing = true;
      else if (!shortest || list.length < shortest.length) shortest = list;
    });
    if (missing || !shortest) return;
    const given = new Set<string>();
    const fresh = (c: SuggestionCandidate): boolean => {
      if (given.has(c.item.id)) return false;
      given.add(c.item.id);
      return true;
    };
    for (const c of exact.get(key) ?? []) if (fresh(c)) yield c;
    for (const c of shortest) if (c.key !== key && c.key.startsWith(key) && fresh(c)) yield c;
    for (const c of shortest) {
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
