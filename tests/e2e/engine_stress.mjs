// Drives the program the way that used to break the web engine: page reloads while large
// answers (open_root, snapshot) are still being carried to the page, and runs of key
// actions (search, switch, arrows, Escape) with refreshes beside them. Shared by the short
// end-to-end test and the long benchmark run.
//
//   const result = await stressEngine(app, { ms: 5000, root: app.notes });
//   // { rounds, reloads, keyRuns, keyRunsCut, died: null | 'how the program ended' }
import { readFileSync, readdirSync } from 'node:fs';
import { alive, parentPid, programPid, sleep, until, windowShown } from './support.mjs';

// A fixed sequence of choices, so that a failing run can be run again the same way.
function randomFrom(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>> 0) / 4294967296;
  };
}

async function press(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

const KEY = { Ctrl: '\uE009', Escape: '\uE00C', Down: '\uE015', Up: '\uE013' };

// A fresh page: the mark left on the old one is gone and the interface is in place.
const freshPage = (app) =>
  until('the page after the reload', () =>
    app.run(() => !window.__stressMark && !!window.__QUILLNEST__ && document.readyState === 'complete'), 30000, 20);

// Large answers asked for, then the page reloaded after `delay` ms, while they are carried.
async function reloadRound(app, root, delay) {
  await app.run((root, delay) => {
    window.__stressMark = true;
    const api = window.__QUILLNEST__;
    for (let i = 0; i < 2; i++) api.invoke('snapshot', { root, force: false }).catch(() => {});
    api.invoke('open_root', { mode: 'last' }).catch(() => {});
    setTimeout(() => location.reload(), delay);
  }, root, delay);
  await freshPage(app);
}

const overlayOpen = (app) => app.run(() => !!document.querySelector('.overlay'));

// Escape closes an open overlay only: on the desk it would hide the drawer.
async function closeOverlay(app) {
  for (let i = 0; i < 3 && (await overlayOpen(app)); i++) await press(app.browser, KEY.Escape);
}

async function keyRun(app, root, rand, presses) {
  await until('the desk', () => app.run(() => !!document.querySelector('.pane-more')), 30000, 20);
  const words = ['meeting', 'note', 'zephyr', 'plan', 'q'];
  for (let i = 0; i < presses; i++) {
    // An overlay that closed by itself just before an Escape leaves the drawer hidden,
    // where key actions get no answer: the run ends there.
    if (!windowShown()) return false;
    const word = words[Math.floor(rand() * words.length)];
    await press(app.browser, KEY.Ctrl, rand() < 0.5 ? 'f' : 'o');
    for (const c of word) await press(app.browser, c);
    await press(app.browser, rand() < 0.5 ? KEY.Down : KEY.Up);
    if (rand() < 0.3) await app.run((root) => { window.__QUILLNEST__.invoke('snapshot', { root, force: false }).catch(() => {}); }, root);
    await closeOverlay(app);
  }
  return true;
}

// The program's web process: the child that runs the page. `pid` may also be a wrapper
// that started the program (the benchmark's, which records how each start ended).
export function webProcessOf(pid) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/stat`, 'utf8').includes('(WebKitWebProces')) continue;
      const parent = parentPid(entry);
      if (parent === pid || parentPid(parent) === pid) return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  return 0;
}

// Runs rounds for `ms` milliseconds and at least `minRounds` rounds: mostly reloads at a
// random point of the carrying, every `keyEvery`th round a run of key actions. Ends early
// when the program or its web process has gone.
export async function stressEngine(app, { ms, root, seed = 1, minRounds = 0, keyEvery = 4, presses = 6 }) {
  const rand = randomFrom(seed);
  const pid = programPid(app.driverPid);
  const web = webProcessOf(pid);
  const result = { rounds: 0, reloads: 0, keyRuns: 0, keyRunsCut: 0, died: null };
  const gone = () =>
    pid && !alive(pid) ? 'the program' : web && !alive(web) ? 'its web process' : null;
  const end = Date.now() + ms;
  while (Date.now() < end || result.rounds < minRounds) {
    try {
      if (result.rounds % keyEvery === keyEvery - 1) {
        if (await keyRun(app, root, rand, presses)) result.keyRuns++;
        else result.keyRunsCut++;
      } else {
        // Now at once, now once the first answer is on its way, now once it is on screen.
        const wait = rand();
        if (wait > 0.66) await until('the desk', () => app.run(() => !!document.querySelector('.pane-more')), 30000, 20);
        else if (wait > 0.33) await sleep(Math.floor(rand() * 300));
        await reloadRound(app, root, Math.floor(rand() * 250));
        result.reloads++;
      }
      result.rounds++;
    } catch (e) {
      if (gone()) {
        result.died = `${gone()} ended during round ${result.rounds + 1}`;
        return result;
      }
      throw e;
    }
    if (gone()) {
      result.died = `${gone()} ended after round ${result.rounds}`;
      return result;
    }
  }
  return result;
}
