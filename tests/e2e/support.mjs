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
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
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

let passed = 0;
let failed = 0;

// Records one named check; a failure does not stop the run.
export function check(name, ok, detail) {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail !== undefined ? ' :: ' + detail : ''}`);
  return ok;
}

// Polls `probe` until it answers something truthy; throws after `ms`.
export async function until(what, probe, ms = 5000, every = 50) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
    } catch (e) {
      last = `threw ${e.message}`;
    }
    if (last && !(typeof last === 'string' && last.startsWith('threw '))) return last;
    await sleep(every);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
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
// Answers the app: { browser, home, config, notes, invoke, run, call, screenshot,
// readNote, writeNote, noteExists, close }.
export async function startApp({ notes = null, lang = 'en_US.UTF-8', env = {}, config = {} } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'qn-e2e-'));
  const configHome = join(home, '.config');
  const configDir = join(configHome, CONFIG_NAME);
  mkdirSync(configDir, { recursive: true });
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
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'pipe', 'pipe'], env: driverEnv });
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
    home,
    config: configDir,
    notes: notesDir,
    run,
    call,
    invoke,
    async screenshot(name) {
      mkdirSync(OUT, { recursive: true });
      const file = join(OUT, `${name}.png`);
      // The web view answers a screenshot with its next frame, and an idle page draws
      // none: a speck that changes for some frames makes them.
      await run(() => {
        const speck = document.createElement('div');
        speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01;background:#000';
        document.documentElement.append(speck);
        let frames = 0;
        const next = () => {
          speck.style.opacity = frames % 2 ? '0.01' : '0.02';
          if (++frames < 120) requestAnimationFrame(next);
          else speck.remove();
        };
        requestAnimationFrame(next);
      });
      await browser.saveScreenshot(file);
      return file;
    },
    // Types `text` key by key: WebDriver's keys sent back to back can be merged by the
    // web view (a doubled letter or a space goes missing), which no person's typing does.
    async typeText(text, delay = 15) {
      for (const character of text) {
        await browser.keys(character);
        await sleep(delay);
      }
    },
    readNote: (path) => readFileSync(join(notesDir, path), 'utf8'),
    writeNote: (path, text) => writeFiles(notesDir, { [path]: text }),
    noteExists: (path) => existsSync(join(notesDir, path)),
    driverLog: () => driverLog,
    async close() {
      try {
        await browser.deleteSession();
      } catch (e) {
        console.log(`note: closing the session: ${e.message}`);
      }
      driver.kill('SIGTERM');
      await sleep(200);
      mkdirSync(OUT, { recursive: true });
      writeFileSync(join(OUT, `webdriver-${process.env.E2E_NAME || 'run'}.log`), driverLog);
      rmSync(home, { recursive: true, force: true });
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
