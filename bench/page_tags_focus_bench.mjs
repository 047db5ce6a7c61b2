// Times two page model functions on the benchmark corpus, each against a plain reference
// measured in the same run:
//   map_tags over the text of every note (with a function that keeps every tag, so the
//   texts stay as they are) against one pass of tag_pattern over the same texts;
//   summarize_focus_log over a year of focus records (100,000 records by default) on the
//   corpus's note index, cold and at a tick of a running session, against the least any
//   summary must do: putting every record's uid into a Set (and, for scale, a plain loop
//   adding up their durations).
//
// usage: node page_tags_focus_bench.mjs MODEL_BUNDLE CORPUS_DIR SNAPSHOT [RUNS] [RECORDS]
//   MODEL_BUNDLE  the model built as one ES module (vite build --ssr src/model/index.ts)
//   CORPUS_DIR    the notes folder; every .md file outside hidden folders is read
//   SNAPSHOT      the snapshot JSON, or the harness output holding it as the answer
//   RUNS          timed runs after one warm-up run (default 7); the median is printed
//   RECORDS       focus records (default 100000)
//
// Prints "key value" lines; times in ms.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const [bundle, corpus, snapshotPath, runsText, recordsText] = process.argv.slice(2);
if (!bundle || !corpus || !snapshotPath) {
  console.error('usage: node page_tags_focus_bench.mjs MODEL_BUNDLE CORPUS_DIR SNAPSHOT [RUNS] [RECORDS]');
  process.exit(2);
}
const runs = Math.max(1, Number(runsText ?? 7));
const recordCount = Math.max(1, Number(recordsText ?? 100_000));
const model = await import(pathToFileURL(bundle).href);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};
const fixed = (ms) => ms.toFixed(2);
const timed = (fn) => {
  fn();
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  }
  return median(times);
};

function note_texts(dir) {
  const texts = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.')) continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) texts.push(...note_texts(path));
    else if (entry.isFile() && entry.name.toLowerCase().endsWith('.md')) texts.push(readFileSync(path, 'utf8'));
  }
  return texts;
}

function read_snapshot(path) {
  const text = readFileSync(path, 'utf8');
  for (const line of text.split('\n')) {
    if (line.startsWith('{"id":') && line.includes('"docs":')) return JSON.parse(line).ok;
  }
  return JSON.parse(text);
}

// ---- map_tags -----------------------------------------------------------------------
const texts = note_texts(corpus);
let bytes = 0;
for (const text of texts) bytes += text.length;

let visited = 0;
const keep = (name) => {
  visited++;
  return name;
};
let changed = 0;
const mapMs = timed(() => {
  visited = 0;
  changed = 0;
  for (const text of texts) if (model.map_tags(text, keep) !== text) changed++;
});
if (changed !== 0) {
  console.error('page_tags_focus_bench: map_tags changed a text it should have kept');
  process.exit(1);
}
const pattern = new RegExp(model.tag_pattern.source, model.tag_pattern.flags);
let matched = 0;
const patternMs = timed(() => {
  matched = 0;
  for (const text of texts) {
    pattern.lastIndex = 0;
    while (pattern.exec(text) !== null) matched++;
  }
});

// ---- summarize_focus_log ----------------------------------------------------------------
const index = model.build_note_index(read_snapshot(snapshotPath).docs);
const ids = [...index.all.keys()];
// A fixed sequence, so that every run summarizes the same year.
let seed = 0x2545f491;
const random = (n) => {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) % n;
};
const day_ms = 86_400_000;
const perDay = Math.ceil(recordCount / 365);
const first = new Date(2025, 0, 1).getTime();
const log = [];
for (let d = 0; log.length < recordCount; d++) {
  const midnight = new Date(2025, 0, 1 + d).getTime();
  const day = model.day_text(midnight);
  // Sessions of three records on one item; records of a session follow each other.
  let t = midnight + 6 * 3_600_000;
  for (let i = 0; i < perDay && log.length < recordCount; i += 3) {
    const key = `${d.toString(16).padStart(8, '0')}${i.toString(16).padStart(24, '0')}`;
    const item = ids[random(Math.min(ids.length, 2000))] ?? `note-${random(2000)}.md`;
    for (let j = 0; j < 3 && log.length < recordCount; j++) {
      const length = 30_000 + random(120_000);
      log.push({ uid: `${key}/${t}`, session: key, day, item, title: item, tags: [], start: t, end: t + length });
      t += length;
    }
  }
}
const tracker = model.new_focus_tracker();
const now = first + 365 * day_ms;
// Every timed summary reads a log it has not seen (the page keeps the sums of the log it
// summed last), then the page's case while a session runs: the same log again, with
// pending records and the running slice after it.
let summary;
const logs = Array.from({ length: runs + 1 }, () => log.slice());
const coldTimes = [];
for (const fresh of logs) {
  const start = performance.now();
  summary = model.summarize_focus_log(fresh, tracker, index, now);
  coldTimes.push(performance.now() - start);
}
const summaryMs = median(coldTimes.slice(1));
const running = model.new_focus_tracker();
running.pending = log.slice(-3).map((r) => ({ ...r, uid: `${r.uid}+`, start: r.end, end: r.end + 60_000 }));
running.active = { id: log[log.length - 1].item, title: 't', tags: [], elapsed: 0, since: now - 600_000, key: 'k'.repeat(32) };
const tickMs = timed(() => model.summarize_focus_log(log, running, index, now));
let unique = 0;
const setMs = timed(() => {
  const uids = new Set();
  for (const r of log) uids.add(r.uid);
  unique = uids.size;
});
let total = 0;
const sumMs = timed(() => {
  total = 0;
  for (const r of log) total += r.end - r.start;
});

console.log(`notes ${texts.length}`);
console.log(`text_mib ${(bytes / 1048576).toFixed(1)}`);
console.log(`tags_visited ${visited}`);
console.log(`pattern_matches ${matched}`);
console.log(`runs ${runs}`);
console.log(`map_tags_median_ms ${fixed(mapMs)}`);
console.log(`tag_pattern_median_ms ${fixed(patternMs)}`);
console.log(`focus_records ${log.length}`);
console.log(`focus_days ${summary.days.size}`);
console.log(`focus_items ${summary.items.size}`);
console.log(`summarize_median_ms ${fixed(summaryMs)}`);
console.log(`summarize_min_max_ms ${fixed(Math.min(...coldTimes.slice(1)))} ${fixed(Math.max(...coldTimes.slice(1)))}`);
console.log(`summarize_running_median_ms ${fixed(tickMs)}`);
console.log(`uid_set_median_ms ${fixed(setMs)}`);
console.log(`unique_uids ${unique}`);
console.log(`duration_sum_median_ms ${fixed(sumMs)}`);
