// What every end-to-end test shares: the real program (its WebDriver-enabled build)
// started through WebKitWebDriver and driven with the webdriverio client, in a fresh
// home and configuration folder, with an optional prepared notes folder.
//
// run_e2e.sh starts the display and passes APP (the program), SEND_CLOSE (the
// close-request tool) and OUT (where screenshots and logs go).
//
//   import { startApp, check, until, finish } from './support.mjs';
//   const app = await startApp({ notes: { 'Daily/2026-12-19.md': '- 09:00:00 hi\n' } });
//   check('…', (await app.invoke('snapshot', {...})).ok, …);
//   await app.screenshot('desk');
//   await finish(app);
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

// The client is one of the page's development packages.
const pageDir = join(dirname(fileURLToPath(import.meta.url)), '../../page');
const { remote } = await import(pathToFileURL(join(pageDir, 'node_modules/webdriverio/build/node.js')).href);

export const APP = process.env.APP;
export const SEND_CLOSE = process.env.SEND_CLOSE;
export const OUT = process.env.OUT || '.';
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The configuration folder's name below XDG_CONFIG_HOME.
export const CONFIG_NAME = 'com.tallowmere.local';

// Found on this process's PATH: the program's own PATH may be made to lack tools.
const DRIVER =
  (process.env.PATH || '').split(':').map((dir) => join(dir, 'WebKitWebDriver')).find((path) => existsSync(path)) ||
  'WebKitWebDriver';

let passed = 0;
let failed = 0;

// The processes still running (not zombies) that were started in `home`: the program and
// the web processes it left, which go on writing their caches there for a moment after the
// program has ended (they notice it when their socket closes), and the session bus the
// program's start launched for the display, with its accessibility services, which would
// live as long as the display does.
const SESSION_SERVICES = new Set(['dbus-launch', 'dbus-daemon', 'at-spi-bus-launcher', 'at-spi2-registryd']);
function runningIn(home) {
  const mark = `\0HOME=${home}\0`;
  const found = [];
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (!`\0${readFileSync(`/proc/${pid}/environ`, 'latin1')}`.includes(mark)) continue;
      if (!alive(pid)) continue;
      found.push({ pid: Number(pid), service: SESSION_SERVICES.has(readlinkSync(`/proc/${pid}/exe`).split('/').pop()) });
    } catch {
      // ended while being read
    }
  }
  return found;
}

function kill(processes, signal) {
  for (const { pid } of processes) {
    try {
      process.kill(pid, signal);
    } catch {
      // ended meanwhile
    }
  }
}

// Waits until nothing started in `home` runs any more, so that the folder can be removed
// (or started in again) without a process writing into it: the program's own processes
// end by themselves, the session services are killed. What is left after 10 s is killed
// and said.
export async function waitForEnd(home) {
  const own = () => runningIn(home).filter((p) => !p.service);
  const left = await until('the processes of the run to end', () => own().length === 0, 10000).then(() => [], own);
  if (left.length) {
    console.log(`note: killing what the run left running: ${left.map((p) => p.pid).join(' ')}`);
    kill(left, 'SIGKILL');
  }
  // Nothing of the run's is left to be saved by the bus or its services.
  kill(runningIn(home).filter((p) => p.service), 'SIGKILL');
  await until('the session services to end', () => runningIn(home).length === 0, 5000);
}

// Records one named check; a failure does not stop the run.
export function check(name, ok, detail) {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail !== undefined ? ' :: ' + detail : ''}`);
  return ok;
}

// Polls `probe` until its answer is reached; throws after the time allowed. The third
// argument is the time in ms, or { ms, every, accept }: `accept(value)` says whether the
// answer is the one waited for. Without it an answer counts when it is truthy and not an
// empty array, since an empty list of rows is what a page shows before it has answered.
// A probe that throws counts as not yet.
export async function until(what, probe, options = {}, every = 50) {
  const { ms = 5000, accept = reached, every: pause = every } = typeof options === 'number' ? { ms: options } : options;
  const begun = Date.now();
  const end = begun + ms;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (accept(last)) {
        // Long waits are worth a look: what was the program doing?
        if (Date.now() - begun >= 1000) console.log(`note: waited ${Date.now() - begun} ms for ${what}`);
        return last;
      }
    } catch (e) {
      last = `threw ${e.message}`;
    }
    if (Date.now() >= end) throw new Error(`timed out waiting for ${what} after ${ms} ms (last: ${JSON.stringify(last)})`);
    await sleep(pause);
  }
}

const reached = (value) => !!value && !(Array.isArray(value) && value.length === 0);

// Whether a window of this exact name is mapped on the display (or its id, with `id`).
export function windowShown(name = 'Quillnest', id = false) {
  try {
    const found = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`]).toString().trim().split('\n')[0];
    return id ? found || null : found !== '';
  } catch {
    return id ? null : false;
  }
}

// A process's state and parent from its stat line (the name before them may hold ") ").
function statOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const [state, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { state, parent: Number(parent) };
}

export const parentPid = (pid) => statOf(pid).parent;

// The program the driver started (its child), 0 when there is none.
export function programPid(driverPid) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (parentPid(entry) === driverPid) return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  return 0;
}

// Whether the process runs (a zombie has ended).
export function alive(pid) {
  try {
    return statOf(pid).state !== 'Z';
  } catch {
    return false;
  }
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Writes `files` ({ 'relative/path.md': 'text' }) below `folder`.
export function writeFiles(folder, files) {
  for (const [path, text] of Object.entries(files)) {
    const full = join(folder, path);
    mkdirSync(dirname(full), { recursive: true });
    writeFileSync(full, text);
  }
}

// Starts the program. Options:
//   notes: files of a notes folder to prepare (the folder is remembered in root.txt, so
//          the page finds it at start); null for no folder
//   lang:  the system language the program sees (default "en_US.UTF-8")
//   env:   more environment for the program
//   config: files to put in the configuration folder before start
//   home:  the home of an earlier start, to start again in (it is then kept at close)
//   configFrom: a configuration folder to copy in first (a prepared index)
// Answers the app: { browser, driverPid, home, config, notes, invoke, run, call,
// screenshot, readNote, writeNote, noteExists, pid, close }.
export async function startApp({ notes = null, lang = 'en_US.UTF-8', env = {}, config = {}, home: again = null,
                                 configFrom = null } = {}) {
  const home = again || mkdtempSync(join(tmpdir(), 'qn-e2e-'));
  const configHome = join(home, '.config');
  const configDir = join(configHome, CONFIG_NAME);
  mkdirSync(configDir, { recursive: true });
  if (configFrom) cpSync(configFrom, configDir, { recursive: true });
  let notesDir = null;
  if (notes) {
    notesDir = join(home, 'Notes');
    mkdirSync(notesDir, { recursive: true });
    writeFiles(notesDir, notes);
    writeFileSync(join(configDir, 'root.txt'), notesDir);
  }
  writeFiles(configDir, config);

  const port = await freePort();
  const driverEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: configHome,
    LANG: lang,
    LANGUAGE: '',
    LC_ALL: '',
    LC_MESSAGES: '',
    NO_AT_BRIDGE: '1',
    ...env,
  };
  delete driverEnv.DBUS_SESSION_BUS_ADDRESS;
  if (env.DBUS_SESSION_BUS_ADDRESS) driverEnv.DBUS_SESSION_BUS_ADDRESS = env.DBUS_SESSION_BUS_ADDRESS;
  const driver = spawn(DRIVER, [`--port=${port}`], { stdio: ['ignore', 'pipe', 'pipe'], env: driverEnv });
  let driverLog = '';
  driver.stdout.on('data', (d) => (driverLog += d));
  driver.stderr.on('data', (d) => (driverLog += d));

  await until('the driver', async () => {
    const r = await fetch(`http://127.0.0.1:${port}/status`);
    return (await r.json()).value.ready;
  }, 10000);

  const browser = await remote({
    hostname: '127.0.0.1',
    port,
    path: '/',
    logLevel: 'error',
    connectionRetryCount: 0,
    capabilities: {
      'wdio:enforceWebDriverClassic': true,
      'webkitgtk:browserOptions': { binary: APP, args: [] },
    },
  });

  const run = (script, ...args) => browser.execute(script, ...args);
  // Runs `script` (a function taking its args, then done) in the page and awaits done(value).
  const call = (script, ...args) => browser.executeAsync(script, ...args);
  const invoke = (cmd, args = {}) =>
    browser.executeAsync(
      (cmd, args, done) => {
        window.__QUILLNEST__.invoke(cmd, args).then((v) => done({ ok: v }), (e) => done({ err: e }));
      },
      cmd,
      args,
    );

  await until('the page interface', () => run(() => !!window.__QUILLNEST__ && document.readyState === 'complete'), 15000);

  const app = {
    browser,
    driverPid: driver.pid,
    home,
    config: configDir,
    notes: notesDir,
    run,
    call,
    invoke,
    // Waits until no animation that ends is still running: the drawer's slide, a panel's
    // entrance, rows moving to their places.
    settle: (ms = 10000) =>
      until('the animations to settle', () =>
        run(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity)),
      ms),
    // Closes what is open with one Escape at a time, each once the last one has been
    // answered (a layer closed, or a menu back on its first page): an Escape with nothing
    // left open would put the drawer away.
    async escapeAll() {
      const layers = () => run(() => [...document.querySelectorAll('.overlay, dialog[open]')].map((e) => `${e.className} ${e.querySelectorAll('*').length}`));
      for (let open = await layers(); open.length > 0; open = await layers()) {
        await browser.keys('Escape');
        await until('the Escape answered', layers, { accept: (now) => now.join('|') !== open.join('|') });
      }
    },
    async screenshot(name) {
      await app.settle();
      // The web view answers a screenshot with its next frame, and a hidden window draws
      // none: the request would wait for ever.
      const state = await run(() => ({ leaving: document.body.classList.contains('leaving'), hidden: document.hidden }));
      if (!windowShown() || state.leaving || state.hidden)
        throw new Error(`screenshot ${name}: the drawer is hidden (${JSON.stringify(state)}), so no frame would come`);
      mkdirSync(OUT, { recursive: true });
      const file = join(OUT, `${name}.png`);
      // An idle page draws no frame either: a speck that changes every frame makes them,
      // until the screenshot has come back however long the driver takes to ask.
      await run(() => {
        const speck = document.createElement('div');
        speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01;background:#000';
        document.documentElement.append(speck);
        let frames = 0;
        let going = true;
        window.__stopSpeck = () => {
          going = false;
          speck.remove();
        };
        const next = () => {
          if (!going) return;
          speck.style.opacity = ++frames % 2 ? '0.02' : '0.01';
          requestAnimationFrame(next);
        };
        requestAnimationFrame(next);
      });
      try {
        await browser.saveScreenshot(file);
      } finally {
        await run(() => window.__stopSpeck?.());
      }
      return file;
    },
    // Types `text` key by key, each sent once the page has seen the previous one come up:
    // keys sent back to back can be merged by the web view (a doubled letter or a space
    // goes missing), which no person's typing does.
    async typeText(text) {
      for (const character of text) {
        const seen = await run(() => {
          if (window.__keysUp === undefined) {
            window.__keysUp = 0;
            window.addEventListener('keyup', () => window.__keysUp++, true);
          }
          return window.__keysUp;
        });
        await browser.keys(character);
        await until(`the page to take ${JSON.stringify(character)}`, () => run((n) => window.__keysUp > n, seen));
      }
    },
    readNote: (path) => readFileSync(join(notesDir, path), 'utf8'),
    writeNote: (path, text) => writeFiles(notesDir, { [path]: text }),
    noteExists: (path) => existsSync(join(notesDir, path)),
    driverLog: () => driverLog,
    // The program's process: the driver started it.
    pid() {
      const children = readFileSync(`/proc/${driver.pid}/task/${driver.pid}/children`, 'utf8').trim().split(/\s+/);
      const app = realpathSync(APP);
      return Number(children.find((pid) => pid && readlinkSync(`/proc/${pid}/exe`) === app));
    },
    async close() {
      try {
        await browser.deleteSession();
      } catch (e) {
        console.log(`note: closing the session: ${e.message}`);
      }
      const ended = new Promise((resolve) => driver.once('exit', resolve));
      driver.kill('SIGTERM');
      if (driver.exitCode === null && driver.signalCode === null) await ended;
      mkdirSync(OUT, { recursive: true });
      writeFileSync(join(OUT, `webdriver-${process.env.E2E_NAME || 'run'}.log`), driverLog);
      await waitForEnd(home);
      if (!again) rmSync(home, { recursive: true, force: true });
    },
  };
  return app;
}

// Runs `body(app)` against a started program, reports a thrown error as a failed check,
// closes the program, prints the count and sets the exit code.
export async function runTest(options, body) {
  let app;
  try {
    app = await startApp(options);
    await body(app);
  } catch (e) {
    check('the run', false, e.stack || e.message);
  } finally {
    if (app) await app.close();
    console.log(`${passed} passed, ${failed} failed`);
    process.exitCode = failed || passed === 0 ? 1 : 0;
  }
}
