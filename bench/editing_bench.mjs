// Times capture and editing in the real web view on a notes folder (the generated corpus
// with one 1 MB note added): a key press to the editor's updated text on screen, in the
// capture field with the note suggestions open and in the note editor on the 1 MB note
// (there also the recovery record's write that each key brings);
// opening that note into the editor; Enter in the capture field to the entry appended and
// the capture field made anew (which the page does once the answered note is in its
// index); and the first note suggestion query of a fresh page.
//
// Run by scripts/bench through tests/e2e/run_e2e.sh (APP, OUT); NOTES names the folder.
// Prints "key value" lines; times in ms.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, sleep, until } from '../tests/e2e/support.mjs';

const NOTES = process.env.NOTES;
const SAMPLES = Number(process.env.BENCH_KEYS ?? 60);
const KEY = { Enter: '\uE007', Ctrl: '\uE009', Shift: '\uE008', End: '\uE010', Backspace: '\uE003' };

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)];
const p95 = (v) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.ceil(v.length * 0.95) - 1)];
const fixed = (ms) => (ms === undefined ? 'nan' : ms.toFixed(1));

async function press(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

async function type(browser, text) {
  for (const key of text) await press(browser, key);
}

// In the page: the time of each write of the recovery record (its JSON text made and
// stored), which follows each key within a frame.
function watch_recover_writes() {
  const writes = [];
  window.__recoverWrites = writes;
  const stringify = JSON.stringify;
  const setItem = Storage.prototype.setItem;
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
      if (String(key).endsWith(':recover')) writes.push(made + performance.now() - started);
      made = 0;
    }
  };
}

// In the page: from each keydown to the first frame after the editor's text changed.
function watch_keys(selector) {
  const content = document.querySelector(selector);
  const probe = { pending: [], times: [] };
  window.__keyProbe = probe;
  window.addEventListener('keydown', (event) => probe.pending.push(event.timeStamp), true);
  new MutationObserver(() => {
    const started = probe.pending.shift();
    probe.pending.length = 0;
    if (started === undefined) return;
    requestAnimationFrame(() => probe.times.push(performance.now() - started));
  }).observe(content, { childList: true, subtree: true, characterData: true });
}

async function key_latencies(app, selector, keys) {
  await app.run(watch_keys, selector);
  for (const key of keys) {
    await press(app.browser, key);
    await sleep(90);
  }
  await sleep(200);
  return app.run(() => window.__keyProbe.times);
}

// The page starts without a folder, takes its preferences, then loads again and opens the
// folder: nothing large is under way while it reloads.
const app = await startApp();
const { browser } = app;
try {
  const capture = '.quick-editor .cm-content';
  await until('the page', () => app.run(() => document.readyState === 'complete' && !!document.querySelector('main')), 20000);
  await app.run(() => {
    localStorage.setItem('autoLink', 'true');
    localStorage.setItem('language', '"en"');
  });
  writeFileSync(join(app.config, 'root.txt'), NOTES);
  await browser.refresh();
  await until('the capture field again', () => app.run((s) => !!document.querySelector(s), capture), 120000, 200);

  // The first query of a fresh page: the suggester is made while the page is idle.
  await sleep(3000);
  await app.run((s) => {
    const content = document.querySelector(s);
    window.__firstQuery = { started: 0, shown: 0 };
    window.addEventListener('keydown', () => (window.__firstQuery.started ||= performance.now()), true);
    new MutationObserver(() => {
      if (!window.__firstQuery.shown && document.querySelector('#quick-history-list [role=option]')) {
        window.__firstQuery.shown = performance.now();
      }
    }).observe(content.closest('.capture'), { childList: true, subtree: true });
  }, capture);
  await type(browser, 'Dra');
  const first = await until('suggestions', () => app.run(() => window.__firstQuery.shown && window.__firstQuery), 10000);
  console.log(`first_query_ms ${fixed(first.shown - first.started)}`);

  // Keys with the suggestions open: a letter and its removal, in turns.
  await until('the popup', () => app.run(() => !!document.querySelector('.history-popup')));
  const captureKeys = Array.from({ length: SAMPLES }, (_, i) => (i % 2 === 0 ? 'f' : KEY.Backspace));
  const captureTimes = await key_latencies(app, capture, captureKeys);
  console.log(`capture_key_samples ${captureTimes.length}`);
  console.log(`capture_key_median_ms ${fixed(median(captureTimes))}`);
  console.log(`capture_key_p95_ms ${fixed(p95(captureTimes))}`);

  // Enter to the entry appended and the capture field made anew.
  const sends = [];
  for (let i = 0; i < 7; i++) {
    await press(browser, KEY.Ctrl, 'a');
    await type(browser, `bench entry ${i}`);
    await sleep(150);
    await app.run(() => {
      window.__send = { started: 0, done: 0 };
      window.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && !window.__send.started) window.__send.started = performance.now();
      }, true);
    });
    await app.run((s) => {
      const old = document.querySelector(s);
      old.dataset.sent = 'yes';
      new MutationObserver((_, observer) => {
        const now = document.querySelector(s);
        if (now && !now.dataset.sent) {
          window.__send.done = performance.now();
          observer.disconnect();
        }
      }).observe(old.closest('.capture'), { childList: true, subtree: true });
    }, capture);
    await press(browser, KEY.Enter);
    const done = await until('the new capture field', () =>
      app.run(() => window.__send.done && window.__send.done - window.__send.started), 10000, 5);
    sends.push(done);
    await sleep(300);
  }
  console.log(`send_median_ms ${fixed(median(sends))}`);
  console.log(`send_all_ms ${sends.map(fixed).join(',')}`);

  // Open the 1 MB note through its link.
  await press(browser, KEY.Ctrl, 'a');
  await type(browser, '[[Big note]]');
  await sleep(200);
  await app.run(() => {
    window.__open = { started: 0, shown: 0 };
    window.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !window.__open.started) window.__open.started = performance.now();
    }, true);
    new MutationObserver(() => {
      if (!window.__open.shown && document.querySelector('.note-editor .cm-line')) {
        requestAnimationFrame(() => (window.__open.shown ||= performance.now()));
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
  await press(browser, KEY.Ctrl, KEY.Shift, KEY.Enter);
  const opened = await until('the note editor', () => app.run(() => window.__open.shown && window.__open.shown - window.__open.started), 20000);
  console.log(`open_1mb_ms ${fixed(opened)}`);

  const editor = '.note-editor .cm-content';
  await until('the editor focus', () => app.run((s) => document.activeElement === document.querySelector(s), editor));
  const noteKeys = Array.from({ length: SAMPLES }, (_, i) => (i % 2 === 0 ? 'z' : KEY.Backspace));
  await app.run(watch_recover_writes);
  const noteTimes = await key_latencies(app, editor, noteKeys);
  const recoverWrites = await app.run(() => window.__recoverWrites);
  console.log(`recover_write_samples ${recoverWrites.length}`);
  console.log(`recover_write_median_ms ${fixed(median(recoverWrites))}`);
  console.log(`recover_write_p95_ms ${fixed(p95(recoverWrites))}`);
  console.log(`note_key_samples ${noteTimes.length}`);
  console.log(`note_key_median_ms ${fixed(median(noteTimes))}`);
  console.log(`note_key_p95_ms ${fixed(p95(noteTimes))}`);
} finally {
  await app.close();
}
