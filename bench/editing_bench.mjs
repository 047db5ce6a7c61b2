// Times capture and editing in the real web view on a notes folder (the generated corpus
// with one 1 MB note added), every figure from a page-side time to the frame that shows
// its outcome laid out:
//   - a key press to the editor's changed text, in the capture field with the note
//     suggestions open and in the note editor on the 1 MB note (there also the recovery
//     record's write that each change brings, which must stay out of the key's frame);
//   - opening that note into the editor;
//   - Enter in the capture field to the new row in today's column;
//   - the first note suggestion query of a fresh page.
//
// Run by bench/editing_figures.sh through tests/e2e/run_e2e.sh (APP, OUT); NOTES names the
// folder; CONFIG, when set, a configuration folder to start from (a prepared index), which
// BENCH_PREPARE=1 makes: it waits for the desk, keeps the configuration there and ends.
// Prints "key value" lines; times in ms; lists of samples comma-separated.
import { cpSync, existsSync, rmSync } from 'node:fs';
import { startApp, sleep, until } from '../tests/e2e/support.mjs';

const NOTES = process.env.NOTES;
const CONFIG = process.env.CONFIG;
const PREPARE = process.env.BENCH_PREPARE === '1';
const SAMPLES = Number(process.env.BENCH_KEYS ?? 60);
const SENDS = Number(process.env.BENCH_SENDS ?? 9);
const KEY = { Enter: '\uE007', Ctrl: '\uE009', Shift: '\uE008', Backspace: '\uE003', End: '\uE010' };

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];
const p95 = (v) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.ceil(v.length * 0.95) - 1)];
const fixed = (ms) => (ms === undefined || Number.isNaN(ms) ? 'nan' : ms.toFixed(1));

async function chord(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

// In the page, once: `__frameAfter(callback)` calls back with the time of the first frame
// after now, once that frame's style and layout are done (forced in its animation frame
// callback, so that work queued for later tasks does not count and the frame's own does).
// `__keyDown()` is the time of the last key down, from the event.
function install_probes() {
  if (window.__frameAfter) return;
  window.__frameAfter = (callback) =>
    requestAnimationFrame(() => {
      void document.documentElement.getBoundingClientRect();
      callback(performance.now());
    });
  let down = 0;
  window.addEventListener('keydown', (event) => {
    const now = performance.now();
    // The event's own time, when it is on the page's clock.
    down = event.timeStamp > 0 && event.timeStamp <= now && now - event.timeStamp < 1000 ? event.timeStamp : now;
  }, true);
  window.__keyDown = () => down;
}

// In the page: the time of each write of the recovery record (its JSON text made and
// stored), and whether it ran inside an animation frame callback, where it would hold up
// the frame of the key that caused it.
function watch_recover_writes() {
  const writes = [];
  window.__recoverWrites = writes;
  const stringify = JSON.stringify;
  const setItem = Storage.prototype.setItem;
  const frame = window.requestAnimationFrame;
  let inFrame = 0;
  window.requestAnimationFrame = (callback) =>
    frame.call(window, (time) => {
      inFrame++;
      try {
        callback(time);
      } finally {
        inFrame--;
      }
    });
  let made = 0;
  JSON.stringify = function (...args) {
    const started = performance.now();
    const text = stringify.apply(this, args);
    if (typeof text === 'string' && text.length > 100_000) made = performance.now() - started;
    return text;
  };
  Storage.prototype.setItem = function (key, value) {
    const started = performance.now();
    try {
      return setItem.call(this, key, value);
    } finally {
      if (String(key).endsWith(':recover')) writes.push({ ms: made + performance.now() - started, inFrame: inFrame > 0 });
      made = 0;
    }
  };
}

// In the page: from each key down to the frame after the editor's text changed.
function watch_keys(selector) {
  const content = document.querySelector(selector);
  const probe = { waiting: false, times: [] };
  window.__keyProbe = probe;
  window.addEventListener('keydown', () => (probe.waiting = true), true);
  new MutationObserver(() => {
    if (!probe.waiting) return;
    probe.waiting = false;
    const started = window.__keyDown();
    window.__frameAfter((shown) => probe.times.push(shown - started));
  }).observe(content, { childList: true, subtree: true, characterData: true });
}

async function key_latencies(app, selector, keys) {
  await app.run(watch_keys, selector);
  for (const key of keys) {
    const before = await app.run(() => window.__keyProbe.times.length);
    await app.browser.keys(key);
    await until('the key shown', () => app.run((n) => window.__keyProbe.times.length > n, before), 5000, 10);
    // A person's pace, and time for the work a key leaves for later.
    await sleep(90);
  }
  return app.run(() => window.__keyProbe.times);
}

async function prepare(app) {
  await until('the desk', () => app.run(() => performance.getEntriesByName('quillnest:desk-painted').length > 0), 120000, 100);
  rmSync(CONFIG, { recursive: true, force: true });
  // The single-instance channel is the running program's own.
  cpSync(app.config, CONFIG, { recursive: true, filter: (path) => !path.endsWith('.fifo') });
}

async function measure(app, capture) {
  const { browser } = app;
  // Note suggestions and the language are preferences the page reads when it loads.
  await app.run(() => {
    localStorage.setItem('autoLink', 'true');
    localStorage.setItem('language', '"en"');
  });
  await browser.refresh();
  await until('the desk again', () => app.run(() => performance.getEntriesByName('quillnest:desk-painted').length > 0), 120000, 100);
  await until('the capture field focused', () => app.run((s) => document.activeElement === document.querySelector(s), capture), 20000);
  await app.run(install_probes);

  // The first query of a fresh page: the suggester is made while the page is idle.
  await sleep(3000);
  await app.run((s) => {
    const content = document.querySelector(s);
    window.__firstQuery = { started: 0, shown: 0 };
    window.addEventListener('keydown', () => (window.__firstQuery.started ||= window.__keyDown()), true);
    const observer = new MutationObserver(() => {
      if (document.querySelector('#quick-history-list [role=option]')) {
        observer.disconnect();
        window.__frameAfter((shown) => (window.__firstQuery.shown = shown));
      }
    });
    observer.observe(content.closest('.capture'), { childList: true, subtree: true });
  }, capture);
  await app.typeText('Dra');
  const first = await until('suggestions', () => app.run(() => window.__firstQuery.shown && window.__firstQuery), 10000);
  console.log(`first_query_ms ${fixed(first.shown - first.started)}`);

  // Keys with the suggestions open: a letter and its removal, in turns.
  await until('the popup', () => app.run(() => !!document.querySelector('.history-popup')));
  const captureKeys = Array.from({ length: SAMPLES }, (_, i) => (i % 2 === 0 ? 'f' : KEY.Backspace));
  const captureTimes = await key_latencies(app, capture, captureKeys);
  console.log(`capture_key_samples ${captureTimes.length}`);
  console.log(`capture_key_median_ms ${fixed(median(captureTimes))}`);
  console.log(`capture_key_p95_ms ${fixed(p95(captureTimes))}`);

  // Enter to the new row in today's column, a text no other row holds each time.
  const sends = [];
  for (let i = 0; i < SENDS; i++) {
    const text = `bench entry ${Date.now().toString(36)}${i}`;
    await chord(browser, KEY.Ctrl, 'a');
    await app.typeText(text);
    // The field's own work for the last key is done.
    await app.call((done) => requestAnimationFrame(() => setTimeout(done, 100)));
    await app.run((wanted) => {
      window.__send = { started: 0, shown: 0 };
      const found = () =>
        [...document.querySelectorAll('.column.today .entry .title')].some((title) => title.textContent.includes(wanted));
      window.addEventListener('keydown', function started(event) {
        if (event.key !== 'Enter') return;
        window.removeEventListener('keydown', started, true);
        window.__send.started = window.__keyDown();
      }, true);
      const observer = new MutationObserver(() => {
        if (!window.__send.started || !found()) return;
        observer.disconnect();
        window.__frameAfter((shown) => (window.__send.shown = shown));
      });
      observer.observe(document.querySelector('main'), { childList: true, subtree: true, characterData: true });
    }, text);
    await browser.keys(KEY.Enter);
    const done = await until('the new row', () =>
      app.run(() => window.__send.shown && window.__send.shown - window.__send.started), 10000, 5);
    sends.push(done);
    // The capture field made anew, and the work after the send done.
    await until('the empty capture field', () => app.run((s) => !!document.querySelector(`${s} .cm-placeholder`), capture), 10000);
    await sleep(400);
  }
  console.log(`send_median_ms ${fixed(median(sends))}`);
  console.log(`send_all_ms ${sends.map(fixed).join(',')}`);

  // Open the 1 MB note through its link.
  await chord(browser, KEY.Ctrl, 'a');
  await app.typeText('[[Big note]]');
  await app.call((done) => requestAnimationFrame(() => setTimeout(done, 200)));
  await app.run(() => {
    window.__open = { started: 0, shown: 0 };
    window.addEventListener('keydown', function started(event) {
      if (event.key !== 'Enter') return;
      window.removeEventListener('keydown', started, true);
      window.__open.started = window.__keyDown();
    }, true);
    const observer = new MutationObserver(() => {
      if (!window.__open.started || !document.querySelector('.note-editor .cm-line')) return;
      observer.disconnect();
      window.__frameAfter((shown) => (window.__open.shown = shown));
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });
  await chord(browser, KEY.Ctrl, KEY.Shift, KEY.Enter);
  const opened = await until('the note editor', () => app.run(() => window.__open.shown && window.__open.shown - window.__open.started), 20000);
  console.log(`open_1mb_ms ${fixed(opened)}`);

  const editor = '.note-editor .cm-content';
  await until('the editor focus', () => app.run((s) => document.activeElement === document.querySelector(s), editor));
  // Typing goes on at the end of the note's first line.
  await browser.keys(KEY.End);
  // The editor's first parse of the note and its first save are not a key's.
  await sleep(2000);
  const noteKeys = Array.from({ length: SAMPLES }, (_, i) => (i % 2 === 0 ? 'z' : KEY.Backspace));
  await app.run(watch_recover_writes);
  const noteTimes = await key_latencies(app, editor, noteKeys);
  const recoverWrites = await app.run(() => window.__recoverWrites);
  const writeTimes = recoverWrites.map((write) => write.ms);
  console.log(`recover_write_samples ${recoverWrites.length}`);
  console.log(`recover_write_in_frame ${recoverWrites.filter((write) => write.inFrame).length}`);
  console.log(`recover_write_median_ms ${fixed(median(writeTimes))}`);
  console.log(`recover_write_p95_ms ${fixed(p95(writeTimes))}`);
  console.log(`note_key_samples ${noteTimes.length}`);
  console.log(`note_key_median_ms ${fixed(median(noteTimes))}`);
  console.log(`note_key_p95_ms ${fixed(p95(noteTimes))}`);
  console.log(`note_key_all_ms ${noteTimes.map(fixed).join(',')}`);
}

const app = await startApp({ config: { 'root.txt': NOTES }, configFrom: !PREPARE && CONFIG && existsSync(CONFIG) ? CONFIG : null });
try {
  const capture = '.quick-editor .cm-content';
  await until('the capture field', () => app.run((s) => !!document.querySelector(s), capture), 180000, 200);
  if (PREPARE) await prepare(app);
  else await measure(app, capture);
} finally {
  await app.close();
}
