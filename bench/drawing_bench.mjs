// One way of drawing the web view, measured in the real program (quillnest-e2e through
// WebKitWebDriver) on a display with a compositor; the way is the environment this runs
// in (e.g. WEBKIT_DISABLE_COMPOSITING_MODE=1), passed on to the program.
//   ghost_pixels      pixels of the X screen that, after captures, mode switches and a
//                     dialog opened and closed, show something where the same state drawn
//                     anew (after a resize) shows the desktop; 0 for a clean screen
//   pss_small_mib     PSS of all the program's processes once the desk is painted and
//   pss_corpus_mib    settled, on a small folder and on the corpus (median of
//                     BENCH_DRAWING_STARTS starts, default 3); private_small_mib and
//                     private_corpus_mib: their own memory (not shared with other programs)
//   rail_frame_p95_ms 95th percentile (and median) of the frame interval while the rail
//                     scrolls smoothly across 60 days with entries
// Usage: node drawing_bench.mjs SMALL_FOLDER CORPUS   (APP, SEND_CLOSE, OUT and DISPLAY
// from the environment). Prints "name value" lines.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, until, sleep, writeFiles, CONFIG_NAME } from '../tests/e2e/support.mjs';
import { grab, savePng } from '../tests/e2e/x_grab.mjs';
import { program_pids, private_mib, pss_mib } from './program_memory.mjs';

const [small, corpus] = process.argv.slice(2);
const label = process.env.BENCH_DRAWING_LABEL || 'default';
const starts = Number(process.env.BENCH_DRAWING_STARTS || 3);
const out = (name, value) => console.log(`${name} ${typeof value === 'number' ? value.toFixed(1) : value}`);
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const pad = (n) => String(n).padStart(2, '0');
const dayText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

// The program running now, closed should a step fail.
let running = null;

// A started program on FOLDER (remembered, so the desk opens on it), in a home of its own.
async function start_on(folder) {
  const home = mkdtempSync(join(tmpdir(), 'qn-drawing-bench-'));
  const config = join(home, '.config', CONFIG_NAME);
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'root.txt'), folder);
  const app = await startApp({ env: { HOME: home, XDG_CONFIG_HOME: join(home, '.config') } });
  running = app;
  await until('the desk painted', () => app.run(() => performance.getEntriesByName('quillnest:desk-painted').length > 0), 300000, 50);
  return { app, done: async () => (await app.close(), (running = null), rmSync(home, { recursive: true, force: true })) };
}

// PSS and private memory once the start's work is over: sampled until PSS stops changing.
async function settled_memory() {
  let last = 0;
  for (let i = 0; i < 20; i++) {
    await sleep(500);
    const now = pss_mib(program_pids().all);
    if (i >= 4 && Math.abs(now - last) < 1) break;
    last = now;
  }
  const pids = program_pids().all;
  return { pss: pss_mib(pids), own: private_mib(pids) };
}

// The desktop's colour (drawing_figures.sh paints it).
const root = [0x3c, 0x8c, 0x5a];
// Pixels where the page drawn anew lets the desktop through and the screen showed
// something else: what stayed behind. (The caret's blinking is not counted.)
const stale = (seen, anew) => {
  let n = 0;
  const is_root = (d, i) => d[i] === root[0] && d[i + 1] === root[1] && d[i + 2] === root[2];
  for (let i = 0; i < seen.data.length; i += 3) if (is_root(anew.data, i) && !is_root(seen.data, i)) n++;
  return n;
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

// The drawer's part of the screen.
const drawer = (rect) => grab(rect.x, rect.y, rect.width, rect.height);

const home_days = {};
const today = new Date();
for (let d = 0; d < 60; d++) {
  const day = dayText(new Date(today.getFullYear(), today.getMonth(), today.getDate() - d, 12));
  home_days[`Daily/${day}.md`] = Array.from({ length: 12 }, (_, i) =>
    `- ${pad(8 + i)}:00:00 Entry ${i} of the day, with a few words about the work #t${i % 4}\n`).join('');
}

try {
  for (const [name, folder] of [['small', small], ['corpus', corpus]]) {
    const figures = [];
    for (let i = 0; i < starts; i++) {
      const run = await start_on(folder);
      figures.push(await settled_memory());
      await run.done();
    }
    out(`pss_${name}_mib`, median(figures.map((f) => f.pss)));
    out(`private_${name}_mib`, median(figures.map((f) => f.own)));
  }

  const days = mkdtempSync(join(tmpdir(), 'qn-drawing-days-'));
  writeFiles(days, home_days);
  const run = await start_on(days);
  const { app } = run;
  const rect = await app.browser.getWindowRect();
  await sleep(500);

  // The ghosts: what the screen shows after the steps against the same state drawn anew.
  for (let i = 0; i < 3; i++) {
    await app.typeText(`capture ${i}`);
    await app.browser.keys(['Enter']);
    await until('the entry', () => app.run((t) => [...document.querySelectorAll('.entry .title')].some((e) => e.textContent === t), `capture ${i}`));
  }
  for (const key of ['2', '3', '1']) {
    await app.browser.keys(['Control', key]);
    await sleep(400);
  }
  await app.browser.keys(['Control', '/']);
  await until('the help', () => app.run(() => !!document.querySelector('.overlay.help')));
  await sleep(400);
  await app.browser.keys(['Escape']);
  await until('the help closed', () => app.run(() => !document.querySelector('.overlay')));
  await sleep(800);
  const seen = drawer(rect);
  await app.invoke('height', { value: 40 });
  await until('the taller window', async () => (await app.browser.getWindowRect()).height !== rect.height);
  await app.invoke('height', { value: 34 });
  await until('the window back', async () => (await app.browser.getWindowRect()).height === rect.height);
  await sleep(800);
  const anew = drawer(rect);
  out('ghost_pixels', stale(seen, anew));
  savePng(seen, `drawing-${label}-after-steps`);
  savePng(anew, `drawing-${label}-drawn-anew`);

  // The rail, scrolled smoothly to the left across the days, frame by frame.
  const intervals = await app.call(async (done) => {
    const rail = document.getElementById('rail');
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    rail.style.scrollSnapType = 'none';
    const gaps = [];
    let last = await frame();
    for (let i = 0; i < 240; i++) {
      rail.scrollLeft -= 12;
      const now = await frame();
      gaps.push(now - last);
      last = now;
    }
    rail.style.scrollSnapType = '';
    done(gaps);
  });
  out('rail_frame_p95_ms', percentile(intervals, 95));
  out('rail_frame_median_ms', percentile(intervals, 50));
  await run.done();
  rmSync(days, { recursive: true, force: true });
} catch (e) {
  console.error(e.stack || e.message);
  process.exitCode = 1;
  if (running) await running.close();
}
