// How a session ends, as the next start tells it: SIGTERM (with a note's unsaved text
// written first, as the tray's Exit does), SIGHUP and SIGINT each end the program
// normally; a SIGSEGV sent from outside ends it with a crash report in
// $XDG_STATE_HOME/quillnest/crash-reports, and the next start tells a crash.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, startApp, until } from './support.mjs';

const KEY = { Enter: '\uE007', Ctrl: '\uE009', Shift: '\uE008', End: '\uE010' };
const notes = { 'Notes/Groceries.md': 'milk\n' };

async function type(browser, text) {
  const actions = [];
  for (const key of text) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'pause', duration: 12 });
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}
async function chord(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

// A process that ended is gone, or a zombie until the driver reaps it.
const ended = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].startsWith('Z');
  } catch {
    return true;
  }
};

let passed = true;
const home = mkdtempSync(join(tmpdir(), 'qn-e2e-'));
const env = { XDG_STATE_HOME: join(home, 'state') };
const reports = join(home, 'state/quillnest/crash-reports');
const record = (name, ok, detail) => (passed = check(name, ok, detail) && passed);
let app = null;

// Starts in the same home each time; answers the previous session's end as the page reads it.
async function start(options = {}) {
  app = await startApp({ home, env, ...options });
  return (await app.invoke('maintenance_status')).ok;
}

async function end(signal) {
  const pid = app.pid();
  process.kill(pid, signal);
  await until(`the program to end on ${signal}`, () => ended(pid), 8000);
  await app.close();
}

try {
  await start({ notes });
  const configMarker = join(app.config, 'app-session');

  // SIGTERM with a note's text typed and not saved yet.
  const capture = '.quick-editor .cm-content';
  await until('the capture field', () => app.run((s) => !!document.querySelector(s), capture), 15000);
  await type(app.browser, '[[Groceries]]');
  await chord(app.browser, KEY.Ctrl, KEY.Shift, KEY.Enter);
  const editor = '.note-editor .cm-content';
  await until('the note editor', () => app.run((s) => document.activeElement === document.querySelector(s), editor), 8000);
  await chord(app.browser, KEY.Ctrl, KEY.End);
  await type(app.browser, 'eggs');
  const notePath = join(app.notes, 'Notes/Groceries.md');
  record('the text is not saved yet', !readFileSync(notePath, 'utf8').includes('eggs'));
  await end('SIGTERM');
  record('SIGTERM writes the unsaved text first', readFileSync(notePath, 'utf8') === 'milk\neggs', JSON.stringify(readFileSync(notePath, 'utf8')));
  record('and empties the session marker', readFileSync(configMarker, 'utf8') === '');

  let previous = 'SIGTERM';
  for (const signal of ['SIGHUP', 'SIGINT', 'SIGSEGV']) {
    const status = await start();
    record(`the start after ${previous} tells a normal end`, status.previous === null && status.monitor === true,
           JSON.stringify(status));
    await end(signal);
    previous = signal;
  }
  const found = existsSync(reports) ? readdirSync(reports) : [];
  record('SIGSEGV sent from outside ends the program with one crash report', found.length === 1 && /^quillnest-.*\.ips$/.test(found[0]), JSON.stringify(found));
  const first = found.length ? readFileSync(join(reports, found[0]), 'utf8').split('\n')[0] : '';
  record('its first line names the program and the signal', /"bundleID":"com.tallowmere.local"/.test(first) && /"signal":"SIGSEGV"/.test(first), first);
  const status = await start();
  record('the next start tells a crash', status.previous === 'macCrash', JSON.stringify(status));
  await app.close();
  app = null;
} catch (e) {
  record('the run', false, e.stack || e.message);
} finally {
  if (app) await app.close();
  rmSync(home, { recursive: true, force: true });
  process.exitCode = passed ? 0 : 1;
}
