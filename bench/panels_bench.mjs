// Panel timings in the real web view, on the generated corpus: a key press in the search
// finder to its rows painted, opening the note switcher to its rows painted, and the
// focus statistics over a year of intervals. Prints "name value" lines (medians, ms).
// Usage: node panels_bench.mjs CORPUS WORK RUNS  (with APP, DISPLAY set; see panels_figures.sh)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, until, sleep } from '../tests/e2e/support.mjs';

const [corpus, work, runsText = '9'] = process.argv.slice(2);
const runs = Number(runsText);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : NaN;
};
const exists = (app, selector) => app.run((s) => !!document.querySelector(s), selector);

// In the page, once: the time at which the native side's answer to a search arrives, taken
// as its JSON text is about to be parsed (an answer is a list of paths).
function watch_answers() {
  if (window.__searchAnswer) return;
  window.__searchAnswer = { waiting: false, at: 0 };
  const parse = JSON.parse;
  JSON.parse = function (text, ...rest) {
    const at = performance.now();
    const value = parse.call(this, text, ...rest);
    const answer = window.__searchAnswer;
    if (answer.waiting && Array.isArray(value) && value.every((path) => typeof path === 'string')) {
      answer.waiting = false;
      answer.at = at;
    }
    return value;
  };
}

// In the page: time from a change of the field to the frame after the finder's rows
// changed, once its layout is done; and of that, the page's part: from the native answer's
// arrival to the same frame. The finder asks 75 ms after the last edit, so that wait is
// part of the whole.
async function timeSearch(app, query) {
  await app.run(watch_answers);
  return app.call((q, done) => {
    const field = document.querySelector('.overlay.search .find');
    const results = document.querySelector('.overlay.search .results');
    if (!field || !results) return done({ total: -1, missing: document.querySelector('.overlay')?.className ?? 'no overlay' });
    if (field.value === q) return done({ total: -1, rows: results.children.length });
    const before = results.textContent;
    const start = performance.now();
    window.__searchAnswer.waiting = true;
    window.__searchAnswer.at = 0;
    let timer = 0;
    // The rows of the answer, not the "searching" line shown while it runs.
    const observer = new MutationObserver(() => {
      if (results.textContent === before || results.getAttribute('aria-busy') === 'true') return;
      observer.disconnect();
      clearTimeout(timer);
      requestAnimationFrame(() => {
        void document.documentElement.getBoundingClientRect();
        const shown = performance.now();
        const answered = window.__searchAnswer.at;
        done({ total: shown - start, page: answered ? shown - answered : -1, rows: results.children.length });
      });
    });
    observer.observe(results, { childList: true, subtree: true, characterData: true, attributes: true });
    field.value = q;
    field.dispatchEvent(new InputEvent('input', { bubbles: true, data: q.slice(-1), inputType: 'insertText' }));
    timer = setTimeout(() => {
      observer.disconnect();
      done({ total: -1, rows: results.children.length });
    }, 5000);
  }, query);
}

// Time from a key press, dispatched in the page as the keyboard would, to the next paint
// after `selector` appeared.
async function timeOpen(app, code, key, selector) {
  return app.call((code, key, s, done) => {
    const start = performance.now();
    document.activeElement?.dispatchEvent(
      new KeyboardEvent('keydown', { code, key, ctrlKey: true, bubbles: true, cancelable: true }),
    );
    const probe = () => {
      if (document.querySelector(s)) requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
      else requestAnimationFrame(probe);
    };
    probe();
  }, code, key, selector);
}

async function closeOverlays(app) {
  for (let i = 0; i < 3 && (await exists(app, '.overlay')); i++) {
    await app.browser.keys(['Escape']);
    await sleep(60);
  }
}

// A year of focus: three intervals a day on twelve items, written as focus-log day files.
function focusFolder(root) {
  const notes = {};
  const items = Array.from({ length: 12 }, (_, i) => `Notes/Item ${i + 1}.md`);
  for (const path of items) notes[path] = `# ${path}\n\nwork #t${path.length % 5}\n`;
  const today = new Date();
  let count = 0;
  for (let back = 0; back < 366; back++) {
    const date = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back, 9);
    const day = `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
    const lines = [`# Focus Log ${day}`, ''];
    for (let k = 0; k < 3; k++) {
      const item = items[(back * 3 + k) % items.length];
      const start = date.getTime() + k * 3_600_000;
      const interval = { uid: `s${back}-${k}/${start}`, session: `s${back}-${k}`, day, item, title: item, tags: [`t${k}`], start, end: start + 1_500_000 };
      lines.push(`- focus <!-- tm-focus ${JSON.stringify(interval)} -->`);
      count++;
    }
    notes[`.quillnest/focus/${day}.md`] = lines.join('\n') + '\n';
  }
  for (const [path, text] of Object.entries(notes)) {
    const full = join(root, path);
    mkdirSync(join(full, '..'), { recursive: true });
    writeFileSync(full, text);
  }
  return count;
}

const out = {};

// Corpus: search and switch.
{
  const app = await startApp({ config: { 'root.txt': corpus } });
  try {
    await until('the desk on the corpus', () => exists(app, '.pane-more'), 180_000, 200);
    await sleep(1500);
    const queries = ['zephyr quartz lantern', 'meeting notes', 'history', 'outline', 'grammar', 'science', 'sentence', 'language', 'story'];
    await app.browser.keys(['Control', 'f']);
    await until('the search finder', () => exists(app, '.overlay.search .find'));
    const totals = [];
    // The page's part, one median per run.
    const pages = [];
    for (let r = 0; r < runs; r++) {
      const page = [];
      for (const q of queries) {
        // A query without hits first: the list then changes only when the next answer comes.
        await timeSearch(app, 'qqzzxxnohit');
        await sleep(30);
        const t = await timeSearch(app, q);
        if (t.missing) console.error(`search finder gone (${t.missing}) before "${q}"`);
        if (t.total >= 0) totals.push(t.total);
        if (t.total >= 0 && t.page >= 0) page.push(t.page);
        await sleep(30);
      }
      if (page.length > 0) pages.push(median(page));
    }
    out.search_keypress_to_rows_ms = median(totals);
    out.search_after_wait_ms = median(totals.map((t) => t - 75));
    out.search_samples = totals.length;
    pages.sort((a, b) => a - b);
    out.search_page_runs = pages.length;
    out.search_page_min_ms = pages[0];
    out.search_page_median_ms = median(pages);
    out.search_page_max_ms = pages[pages.length - 1];
    await closeOverlays(app);

    const opens = [];
    for (let r = 0; r < runs; r++) {
      opens.push(await timeOpen(app, 'KeyO', 'o', '.overlay.switch .results li'));
      await closeOverlays(app);
      await sleep(50);
    }
    out.switch_open_ms = median(opens);
    out.notes = await app.run(() => document.querySelectorAll('.overlay.switch .results li').length);
  } finally {
    await app.close();
  }
}

// A small folder with a year of focus intervals.
{
  const root = join(work, 'focus-year');
  mkdirSync(root, { recursive: true });
  out.focus_intervals = focusFolder(root);
  const app = await startApp({ config: { 'root.txt': root } });
  try {
    await until('the desk on the focus folder', () => exists(app, '.pane-more'), 60_000, 100);
    await sleep(800);
    const times = [];
    for (let r = 0; r < runs; r++) {
      times.push(await timeOpen(app, 'Digit3', '3', '.focus-stats .focus-bars'));
      await app.browser.keys(['Control', '1']);
      await until('the pins pane', () => exists(app, '.pins-pane'));
      await sleep(50);
    }
    out.focus_stats_open_ms = median(times);
    out.focus_month_ms = median(
      await (async () => {
        const month = [];
        await app.browser.keys(['Control', '3']);
        await until('focus stats', () => exists(app, '.focus-stats'));
        for (let r = 0; r < runs; r++) {
          month.push(
            await app.call((done) => {
              const tabs = [...document.querySelectorAll('.focus-tabs button')];
              tabs[0].click();
              requestAnimationFrame(() =>
                setTimeout(() => {
                  const start = performance.now();
                  tabs[1].click();
                  const probe = () =>
                    document.querySelector('.focus-stats .heatmap')
                      ? requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0))
                      : requestAnimationFrame(probe);
                  probe();
                }, 0),
              );
            }),
          );
        }
        return month;
      })(),
    );
  } finally {
    await app.close();
  }
}

for (const [name, value] of Object.entries(out)) console.log(`${name} ${typeof value === 'number' ? Math.round(value * 10) / 10 : value}`);
