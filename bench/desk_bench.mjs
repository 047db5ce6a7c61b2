// The desk in the real web view (quillnest-e2e through WebKitWebDriver) on a notes folder:
//   start of the program to the desk painted with today's column, against the start to
//   the page's first call in the same run (median of BENCH_DESK_STARTS starts, default 3,
//   after one start that builds the folder's index);
//   one store change re-rendering the desk (Ctrl+1: back to today), median of 60;
//   scrolling the rail once it has grown to 5000 columns: 95th percentile of the work of a
//   scroll step (script, render and layout) and of the frame interval, and the memory
//   the program and its web processes grew by.
// Usage: node desk_bench.mjs CORPUS   (APP, SEND_CLOSE, OUT and DISPLAY from the environment)
// Prints "name value" lines.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, until, sleep, CONFIG_NAME } from '../tests/e2e/support.mjs';
import { program_pids, pss_mib, start_epoch_ms } from './program_memory.mjs';

const corpus = process.argv[2];
const starts = Number(process.env.BENCH_DESK_STARTS || 3);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const out = (name, value) => console.log(`${name} ${typeof value === 'number' ? value.toFixed(2) : value}`);

const home = mkdtempSync(join(tmpdir(), 'qn-desk-bench-'));
const config = join(home, '.config', CONFIG_NAME);
mkdirSync(config, { recursive: true });
writeFileSync(join(config, 'root.txt'), corpus);
const env = { HOME: home, XDG_CONFIG_HOME: join(home, '.config') };

async function desk_times(app) {
  const marks = await until('the desk painted', () =>
    app.run(() => {
      const desk = performance.getEntriesByName('quillnest:desk-painted')[0];
      const first = performance.getEntriesByName('quillnest:first-call')[0];
      return desk && first ? { origin: performance.timeOrigin, desk: desk.startTime, first: first.startTime } : null;
    }), 120000, 20);
  const { app: proc } = program_pids();
  const started = start_epoch_ms(proc.start);
  return { first: marks.origin + marks.first - started, desk: marks.origin + marks.desk - started };
}

try {
  // The first start indexes the folder; the measured ones open it as a person does every day.
  let app = await startApp({ env });
  await desk_times(app);
  await app.close();
  const firstCalls = [];
  const desks = [];
  for (let i = 0; i < starts; i++) {
    app = await startApp({ env });
    const times = await desk_times(app);
    firstCalls.push(times.first);
    desks.push(times.desk);
    if (i < starts - 1) await app.close();
  }
  out('start_first_call_ms', median(firstCalls));
  out('start_desk_painted_ms', median(desks));
  out('desk_after_first_call_ms', median(desks.map((d, i) => d - firstCalls[i])));
  await app.browser.setTimeout({ script: 600000 });
  // Where the wait goes: the folder's opening answered through the page, and the page's
  // own work on the answer.
  const opening = await app.call((done) => {
    const t0 = performance.now();
    window.__QUILLNEST__.invoke('open_root', { mode: 'last' }).then((answer) => {
      const t1 = performance.now();
      const text = JSON.stringify(answer);
      done({ answer_ms: t1 - t0, docs: answer.docs.length, mib: text.length / 1048576 });
    });
  });
  out('open_root_answer_ms', opening.answer_ms);
  out('open_root_docs', opening.docs);
  out('open_root_answer_mib', opening.mib);
  await sleep(1000);

  const rerender = await app.call(async (done) => {
    const channel = new MessageChannel();
    const macrotask = () => new Promise((resolve) => {
      channel.port1.onmessage = resolve;
      channel.port2.postMessage(0);
    });
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const times = [];
    for (let i = 0; i < 60; i++) {
      await frame();
      const t0 = performance.now();
      document.body.dispatchEvent(new KeyboardEvent('keydown', { code: 'Digit1', ctrlKey: true, bubbles: true, cancelable: true }));
      await macrotask();
      document.getElementById('rail').getBoundingClientRect();
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    done(times[Math.floor(times.length / 2)]);
  });
  out('store_change_rerender_median_ms', rerender);

  const before = pss_mib(program_pids().all);
  // The rail grows by 35 days whenever it is scrolled near its left end; a few steps per
  // call keep each call short.
  const grown = { columns: 0, ms: 0, steps: [] };
  for (let calls = 0; calls < 200 && grown.columns < 5000; calls++) {
    const part = await app.call(async (done) => {
      const rail = document.getElementById('rail');
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const pitch = () => (rail.querySelector('.column')?.getBoundingClientRect().width ?? 0) + 10;
      const steps = [];
      let columns = 0;
      // An instant jump to the left end: without snapping, which would pull it back to
      // the columns on screen.
      rail.style.scrollSnapType = 'none';
      for (let i = 0; i < 10 && columns < 5000; i++) {
        const t0 = performance.now();
        rail.scrollLeft = 0;
        await frame();
        await frame();
        columns = Math.round((rail.scrollWidth + 10) / pitch());
        steps.push(performance.now() - t0);
      }
      rail.style.scrollSnapType = '';
      done({ columns, steps });
    });
    grown.columns = part.columns;
    grown.steps.push(...part.steps);
  }
  out('rail_growth_step_median_ms', median(grown.steps));
  const dom = await app.run(() => ({
    nodes: document.getElementsByTagName('*').length,
    columns: document.querySelectorAll('#rail .column').length,
    slots: document.querySelectorAll('#rail .rail-slot').length,
    rows: document.querySelectorAll('#rail .entry').length,
  }));
  out('rail_dom', JSON.stringify(dom));
  out('rail_columns', grown.columns);
  const scrolled = await app.call(async (done) => {
    const rail = document.getElementById('rail');
    const channel = new MessageChannel();
    const macrotask = () => new Promise((resolve) => {
      channel.port1.onmessage = resolve;
      channel.port2.postMessage(0);
    });
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    rail.style.scrollSnapType = 'none';
    rail.scrollLeft = rail.scrollWidth / 2;
    await frame();
    const work = [];
    const intervals = [];
    let last = await frame();
    for (let i = 0; i < 300; i++) {
      const t0 = performance.now();
      rail.scrollLeft += 45;
      rail.dispatchEvent(new Event('scroll'));
      await macrotask();
      rail.lastElementChild.getBoundingClientRect();
      work.push(performance.now() - t0);
      const now = await frame();
      intervals.push(now - last);
      last = now;
    }
    rail.style.scrollSnapType = '';
    done({ work, intervals });
  });
  const after = pss_mib(program_pids().all);
  out('rail_scroll_step_p95_ms', percentile(scrolled.work, 95));
  out('rail_frame_interval_p95_ms', percentile(scrolled.intervals, 95));
  out('rail_memory_growth_mib', after - before);
  out('program_pss_mib', after);
  await app.close();
} finally {
  rmSync(home, { recursive: true, force: true });
}
