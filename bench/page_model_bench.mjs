// Times the page's note model on a real snapshot, as the page runs it when folder data
// arrives: build_note_index + build_timeline over every doc, then the note suggester
// (built on first use, with the index's `all` that it reads) and single queries of the
// capture field. The other lookups that the index makes on first use (`tagged`, `all`)
// are timed on a fresh index of their own.
//
// usage: node page_model_bench.mjs MODEL_BUNDLE SNAPSHOT [RUNS]
//   MODEL_BUNDLE  the model built as one ES module (vite build --ssr src/model/index.ts)
//   SNAPSHOT      the snapshot JSON, or the harness output holding it as the answer
//                 {"id":N,"ok":{"root":...,"docs":[...]}}
//   RUNS          timed index builds after one cold build, and full suggester builds
//                 each after a JSON.parse of the snapshot (default 7)
//
// Prints "key value" lines; times in ms. References measured in the same run:
// JSON.parse of the snapshot text (what receiving the data costs the page anyway) and a
// plain filter of every entry title by substring for the queries.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const [bundle, snapshotPath, runsText] = process.argv.slice(2);
if (!bundle || !snapshotPath) {
  console.error('usage: node page_model_bench.mjs MODEL_BUNDLE SNAPSHOT [RUNS]');
  process.exit(2);
}
const runs = Math.max(1, Number(runsText ?? 7));
const model = await import(pathToFileURL(bundle).href);

function read_snapshot_text(path) {
  const text = readFileSync(path, 'utf8');
  for (const line of text.split('\n')) {
    // The harness answers one JSON object per line; the snapshot is the answer that has docs.
    if (line.startsWith('{"id":') && line.includes('"docs":')) {
      const start = line.indexOf('"ok":') + 5;
      return line.slice(start, line.length - 1);
    }
  }
  return text;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};
const fixed = (ms) => ms.toFixed(2);
const time = (fn) => {
  const start = performance.now();
  const value = fn();
  return [performance.now() - start, value];
};

const snapshotText = read_snapshot_text(snapshotPath);
const parseTimes = [];
let snapshot;
for (let i = 0; i < runs; i++) {
  const [ms, value] = time(() => JSON.parse(snapshotText));
  parseTimes.push(ms);
  snapshot = value;
}
const docs = snapshot.docs;
if (!Array.isArray(docs) || docs.length === 0) {
  console.error('page_model_bench: the snapshot holds no docs');
  process.exit(1);
}

// With the index before, as the page builds the index again after a write.
const build = (of = docs, before = undefined) => {
  const index = model.build_note_index(of, before);
  const timeline = model.build_timeline(index.days);
  return { index, timeline };
};
const [coldMs, first] = time(build);
// Every timed build reads docs it has not seen, as after a new snapshot (the model keeps
// what it read of each doc object).
const fresh_docs = () => JSON.parse(snapshotText).docs;
const buildTimes = [];
for (let i = 0; i < runs; i++) {
  const unseen = fresh_docs();
  buildTimes.push(time(() => build(unseen))[0]);
}
// After a write: the same docs but the one that the write answered.
const writeTimes = [];
for (let i = 0; i < runs; i++) {
  const written = [{ ...docs[0], rev: `w${i}` }, ...docs.slice(1)];
  writeTimes.push(time(() => build(written))[0]);
}

const { index, timeline } = first;
let dailyEntries = 0;
for (const list of index.days.values()) dailyEntries += list.length;
let dueEntries = 0;
for (const list of timeline.dueByDay.values()) dueEntries += list.length;

const [suggesterMs, suggest] = time(() => index.suggest);
// After writes, each answering one doc again, put first as the page puts it: the
// suggester of the index before is updated.
const suggesterWriteTimes = [];
let latest = index;
for (let i = 0; i < runs; i++) {
  const written = { ...docs[i % docs.length], rev: `again${i}` };
  const afterWrite = build([written, ...docs.filter((d) => d.path !== written.path)], latest).index;
  suggesterWriteTimes.push(time(() => afterWrite.suggest)[0]);
  latest = afterWrite;
}
// The full build, as after a new snapshot: each run parses the snapshot (the reference)
// and then builds the suggester of a fresh index of those docs, so the two alternate.
const fullTimes = [];
const fullParseTimes = [];
for (let i = 0; i < runs; i++) {
  const [parseMs, unseen] = time(() => JSON.parse(snapshotText).docs);
  fullParseTimes.push(parseMs);
  const fresh_index = build(unseen).index;
  fullTimes.push(time(() => fresh_index.suggest)[0]);
}
const fresh = build(fresh_docs()).index;
const [taggedMs] = time(() => fresh.tagged);
const [allMs] = time(() => fresh.all);

// Queries as the capture field sends them: a word of note titles, two common letters
// (the widest character lists), two Han characters and one Han character.
const queries = ['budget', 're', '會議', '書'];
const titles = [...index.all.values()].map((e) => e.title.toLowerCase());
const queryFigures = queries.map((query) => {
  const times = [];
  const plain = [];
  let found = 0;
  for (let i = 0; i < 25; i++) {
    const [ms, batch] = time(() => suggest(query));
    times.push(ms);
    found = batch.length;
    const needle = query.toLowerCase();
    plain.push(time(() => titles.filter((t) => t.includes(needle)).length)[0]);
  }
  return { query, ms: median(times), plainMs: median(plain), found };
});
const worst = queryFigures.reduce((a, b) => (b.ms > a.ms ? b : a));

console.log(`docs ${docs.length}`);
console.log(`daily_docs ${[...index.byPath.values()].filter((d) => d.daily !== null).length}`);
console.log(`daily_entries ${dailyEntries}`);
console.log(`index_entries ${index.all.size}`);
console.log(`due_entries ${dueEntries}`);
console.log(`timeline_dates ${timeline.dates.length}`);
console.log(`snapshot_mib ${(Buffer.byteLength(snapshotText) / 1048576).toFixed(1)}`);
console.log(`runs ${runs}`);
console.log(`json_parse_median_ms ${fixed(median(parseTimes))}`);
console.log(`index_timeline_cold_ms ${fixed(coldMs)}`);
console.log(`index_timeline_median_ms ${fixed(median(buildTimes))}`);
console.log(`index_after_write_median_ms ${fixed(median(writeTimes))}`);
console.log(`suggester_build_ms ${fixed(suggesterMs)}`);
const spread = (values) => `${fixed(Math.min(...values))} ${fixed(median(values))} ${fixed(Math.max(...values))}`;
console.log(`suggester_full_min_median_max_ms ${spread(fullTimes)}`);
console.log(`suggester_full_parse_min_median_max_ms ${spread(fullParseTimes)}`);
console.log(`suggester_full_ratio ${(median(fullTimes) / median(fullParseTimes)).toFixed(2)}`);
console.log(`suggester_after_write_ms ${fixed(median(suggesterWriteTimes))}`);
console.log(`suggester_after_write_min_max_ms ${fixed(Math.min(...suggesterWriteTimes))} ${fixed(Math.max(...suggesterWriteTimes))}`);
console.log(`tagged_first_read_ms ${fixed(taggedMs)}`);
console.log(`all_first_read_ms ${fixed(allMs)}`);
for (const f of queryFigures) {
  console.log(`query ${JSON.stringify(f.query)} median_ms ${fixed(f.ms)} plain_filter_ms ${fixed(f.plainMs)} results ${f.found}`);
}
console.log(`query_worst_median_ms ${fixed(worst.ms)}`);
console.log(`query_worst ${JSON.stringify(worst.query)}`);
console.log(`query_worst_plain_filter_ms ${fixed(worst.plainMs)}`);
