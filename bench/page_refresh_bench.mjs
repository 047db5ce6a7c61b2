// page_refresh_bench: the refresh path measured where the person waits for it, in the
// real web view. Starts the desktop program (its WebDriver build) with a notes folder
// that it remembers and whose index is current, and measures:
//   start_ms          process start to the store holding the folder's snapshot (the
//                     welcome screen gone), one start
//   unchanged_ms      `snapshot` (force false) with nothing changed, invoked through the
//                     page interface until the answer is the page's (median of RUNS)
//   unchanged_gap_ms  the longest gap between animation frames while it runs (worst run)
//   changed_ms        the same after one note was rewritten on disk (median of RUNS)
//   changed_gap_ms    the longest frame gap while it runs (worst run)
//   store_gap_ms      the longest frame gap in the 3 s after a note changed on disk, which
//                     holds the page's own refresh on `vault-change` (worst run)
// Environment: APP (quillnest-e2e), ROOT (the notes folder's text as in root.txt), NOTE
// (a note of the folder to rewrite), RUNS (default 7). HOME, XDG_CONFIG_HOME and DISPLAY
// are the caller's. Prints "name value" lines.
import { spawn } from 'node:child_process';
import { appendFileSync, readFileSync } from 'node:fs';
import { programPid } from '../tests/e2e/support.mjs';
import { start_epoch_ms } from './program_memory.mjs';

const APP = process.env.APP;
const ROOT = process.env.ROOT;
const NOTE = process.env.NOTE;
const RUNS = Number(process.env.RUNS || 7);
const PORT = 4900 + (process.pid % 500);
const BASE = `http://127.0.0.1:${PORT}`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];

async function wd(method, path, body) {
  const r = await fetch(BASE + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const j = await r.json();
  if (!r.ok) throw new Error(`${method} ${path} -> ${r.status} ${JSON.stringify(j.value)}`);
  return j.value;
}

// The program's start in epoch milliseconds, from /proc (field 22: clock ticks after boot).
function process_start_epoch_ms(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return start_epoch_ms(Number(fields[19]));
}

const driver = spawn('WebKitWebDriver', [`--port=${PORT}`], { stdio: 'ignore' });
let session;
try {
  for (let i = 0; ; i++) {
    try {
      if ((await wd('GET', '/status')).ready) break;
    } catch {
      if (i > 100) throw new Error('no driver');
    }
    await sleep(50);
  }
  const created = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: APP, args: [] } } },
  });
  session = `/session/${created.sessionId}`;
  const call = (script, ...args) => wd('POST', `${session}/execute/async`, { script, args });
  const pid = programPid(driver.pid);

  // Start: poll every frame until the welcome screen has gone.
  const shown = await call(`const done = arguments[arguments.length - 1];
    const look = () => document.readyState === 'complete' && document.getElementById('root')?.firstChild &&
      !document.querySelector('.welcome') ? done(Date.now()) : requestAnimationFrame(look);
    look();`);
  console.log(`start_ms ${(shown - process_start_epoch_ms(pid)).toFixed(0)}`);
  await sleep(1500);

  // One snapshot through the page interface, with the longest frame gap while it runs.
  const timed_snapshot = () =>
    call(`const [root, done] = arguments;
      let last = performance.now(), gap = 0, running = true;
      const frame = (t) => { gap = Math.max(gap, t - last); last = t; if (running) requestAnimationFrame(frame); };
      requestAnimationFrame((t) => {
        last = t;
        requestAnimationFrame(frame);
        const start = performance.now();
        window.__QUILLNEST__.invoke('snapshot', { root, force: false }).then((answer) => {
          const ms = performance.now() - start;
          requestAnimationFrame(() => requestAnimationFrame(() => {
            running = false;
            done({ ms, gap, docs: answer.docs.length });
          }));
        }, (e) => { running = false; done({ err: String(e) }); });
      });`, ROOT);

  const unchanged = [];
  let unchangedGap = 0;
  for (let i = 0; i < RUNS; i++) {
    const r = await timed_snapshot();
    if (r.err) throw new Error(r.err);
    unchanged.push(r.ms);
    unchangedGap = Math.max(unchangedGap, r.gap);
    await sleep(300);
  }
  console.log(`docs ${(await timed_snapshot()).docs}`);
  console.log(`unchanged_ms ${median(unchanged).toFixed(1)}`);
  console.log(`unchanged_gap_ms ${unchangedGap.toFixed(1)}`);

  // The page's own refresh after an outside change: frame gaps over the next 3 s.
  const watch_frames = () =>
    call(`const done = arguments[arguments.length - 1];
      let last = performance.now(), gap = 0;
      const end = last + 3000;
      const frame = (t) => { gap = Math.max(gap, t - last); last = t;
        if (t < end) requestAnimationFrame(frame); else done(gap); };
      requestAnimationFrame((t) => { last = t; requestAnimationFrame(frame); });`);

  const changed = [];
  let changedGap = 0;
  let storeGap = 0;
  for (let i = 0; i < RUNS; i++) {
    appendFileSync(NOTE, `\nchanged ${i}\n`);
    const r = await timed_snapshot();
    if (r.err) throw new Error(r.err);
    changed.push(r.ms);
    changedGap = Math.max(changedGap, r.gap);
    await sleep(1500);
    appendFileSync(NOTE, `\nchanged again ${i}\n`);
    storeGap = Math.max(storeGap, await watch_frames());
    await sleep(300);
  }
  console.log(`changed_ms ${median(changed).toFixed(1)}`);
  console.log(`changed_gap_ms ${changedGap.toFixed(1)}`);
  console.log(`store_gap_ms ${storeGap.toFixed(1)}`);
} catch (e) {
  console.log(`error ${e.message}`);
  process.exitCode = 1;
} finally {
  if (session) await wd('DELETE', session).catch(() => {});
  driver.kill('SIGTERM');
}
