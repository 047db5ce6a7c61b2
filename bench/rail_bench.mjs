// The rail in the real web view (quillnest-e2e through WebKitWebDriver) on the corpus, one
// run (rail_figures.sh runs it again and again, program against program):
//   rail_scroll45_p95_ms   95th percentile (and median) of the frame interval while the
//                          rail scrolls 45 px a frame across days with entries
//   rail_sweep_p95_ms      the same while it sweeps back and forth across the grown rail
//                          (5,000 and more columns), two columns a frame, for
//                          BENCH_RAIL_SWEEP_S seconds (default 60)
//   rail_sweep_peak_mib    the web process's peak PSS meanwhile, over its PSS before;
//                          rail_idle_mib the same 10 s after the sweep ended
// The folder's index is kept in HOME_DIR between runs, so only the first run builds it.
// BENCH_RAIL_CSS adds a style sheet before scrolling (for halving experiments);
// BENCH_RAIL_ONLY=scroll45 stops after the first figure; BENCH_RAIL_PERF=FILE records the web process with perf while it scrolls 45 px a frame.
// Usage: node rail_bench.mjs CORPUS HOME_DIR   (APP, SEND_CLOSE, OUT and DISPLAY from the
// environment). Prints "name value" lines.
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startApp, until, sleep, CONFIG_NAME } from '../tests/e2e/support.mjs';
import { program_pids, pss_mib } from './program_memory.mjs';

const [corpus, home] = process.argv.slice(2).map((path) => resolve(path));
const sweep_s = Number(process.env.BENCH_RAIL_SWEEP_S || 60);
const out = (name, value) => console.log(`${name} ${typeof value === 'number' ? value.toFixed(1) : value}`);
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
};

function web_pid() {
  for (const pid of program_pids().all) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess')) return pid;
    } catch {
      // Gone meanwhile.
    }
  }
  return 0;
}

// The program's own log of each run is kept (OUT/webdriver-rail-*.log).
process.env.E2E_NAME = `rail-${Date.now()}`;
const config = join(home, '.config', CONFIG_NAME);
mkdirSync(config, { recursive: true });
writeFileSync(join(config, 'root.txt'), corpus);
const app = await startApp({ home, env: { HOME: home, XDG_CONFIG_HOME: join(home, '.config') } });
try {
  await until('the desk painted', () => app.run(() => performance.getEntriesByName('quillnest:desk-painted').length > 0), 300000, 50);
  await app.browser.setTimeout({ script: 900000 });
  const web = web_pid();
  out('rail_web_pss_start_mib', pss_mib([web]));

  // The rail reaches further into the past whenever it is scrolled near its left end.
  const grow = async () => {
    for (let columns = 0, calls = 0; calls < 400 && columns < 5000; calls++) {
      columns = await app.call(async (done) => {
        const rail = document.getElementById('rail');
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        const pitch = (rail.querySelector('.column')?.getBoundingClientRect().width ?? 0) + 10;
        for (let i = 0; i < 10; i++) {
          rail.scrollLeft = 0;
          await frame();
          await frame();
        }
        done(Math.round((rail.scrollWidth + 10) / pitch));
      });
    }
  };
  await grow();
  out('rail_web_pss_grown_mib', pss_mib([web]));
  if (process.env.BENCH_RAIL_CSS) {
    await app.run((css) => {
      const sheet = document.createElement('style');
      sheet.textContent = css;
      document.head.append(sheet);
    }, process.env.BENCH_RAIL_CSS);
  }

  // Each scroll is one step a frame from where the rail stands; answers the intervals.
  const scroll = (from, step, frames, seconds) =>
    app.call(async (from, step, frames, seconds, done) => {
      const rail = document.getElementById('rail');
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const pitch = (rail.querySelector('.column')?.getBoundingClientRect().width ?? 0) + 10;
      const most = rail.scrollWidth - rail.clientWidth;
      rail.scrollLeft = from === 'entries' ? Math.round(most * 0.55) : 0;
      await frame();
      await frame();
      await new Promise((resolve) => setTimeout(resolve, 300));
      const edge = rail.getBoundingClientRect().left;
      const in_view = () => [...rail.querySelectorAll('.column')].find((c) => c.getBoundingClientRect().right > edge + 1)?.dataset.col ?? '';
      const start = in_view();
      const gaps = [];
      let last = await frame();
      let direction = 1;
      const end = performance.now() + seconds * 1000;
      for (let i = 0; frames > 0 ? i < frames : performance.now() < end; i++) {
        const next = rail.scrollLeft + direction * (step === 'two' ? 2 * pitch : step);
        if (seconds > 0 && (next > most || next < 0)) direction = -direction;
        else if (next > most) break;
        rail.scrollLeft = next;
        const now = await frame();
        gaps.push(now - last);
        last = now;
      }
      done({ gaps, start, col: in_view(), columns: Math.round((rail.scrollWidth + 10) / pitch) });
    }, from, step, frames, seconds);

  // 45 px a frame from the middle of the corpus's daily notes.
  const recorded = async (wanted, work) => {
    if (!process.env.BENCH_RAIL_PERF || !wanted) return work();
    const recorder = spawn('perf', ['record', '-F', '499', '-g', '-p', String(web), '-o', process.env.BENCH_RAIL_PERF], { stdio: 'ignore' });
    await sleep(500);
    try {
      return await work();
    } finally {
      recorder.kill('SIGINT');
      await new Promise((resolve) => recorder.on('exit', resolve));
    }
  };
  const sweeping = process.env.BENCH_RAIL_PERF_SWEEP === '1';
  const s45 = await recorded(!sweeping, () => scroll('entries', 45, 240, 0));
  out('rail_scroll45_from', s45.start);
  out('rail_columns', s45.columns);
  out('rail_scroll45_day', s45.col);
  out('rail_scroll45_p95_ms', percentile(s45.gaps, 95));
  out('rail_scroll45_median_ms', percentile(s45.gaps, 50));

  if (process.env.BENCH_RAIL_ONLY !== 'scroll45') {
    await sleep(3000);
    const before = pss_mib([web]);
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, pss_mib([web]))), 250);
    const sweep = await recorded(sweeping, () => scroll('start', 'two', 0, sweep_s));
    clearInterval(sampler);
    peak = Math.max(peak, pss_mib([web]));
    out('rail_sweep_columns', 2 * sweep.gaps.length);
    out('rail_sweep_p95_ms', percentile(sweep.gaps, 95));
    out('rail_sweep_median_ms', percentile(sweep.gaps, 50));
    out('rail_web_pss_before_mib', before);
    out('rail_sweep_peak_mib', peak - before);
    await sleep(10000);
    out('rail_idle_mib', pss_mib([web]) - before);
  }
  // A web process that ended was replaced and its page loaded anew: the figures after that
  // are of a fresh page.
  out('rail_web_replaced', web_pid() === web ? 0 : 1);
} finally {
  await app.close();
}
