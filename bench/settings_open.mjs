// Opening the settings panel in the real web view: from the Ctrl+, key press to the
// panel painted (its element in the page and the next frame drawn), over a folder of
// notes; then the same for closing it with Escape. Prints "name value" lines.
// Run by settings_figures.sh under Xvfb with APP set; RUNS opens (default 20).
import { runTest, until, sleep } from '../tests/e2e/support.mjs';

const runs = Number(process.env.RUNS || 20);
const notes = {};
for (let i = 0; i < 200; i++) notes[`Notes/note-${i}.md`] = `# Note ${i}\n\nSome text #tag${i % 7}\n`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const p95 = (values) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.ceil(values.length * 0.95) - 1)];

await runTest({ notes }, async (app) => {
  await until('the desk', () => app.run(() => !!document.querySelector('.capture .cm-content')), 20000);
  await sleep(500);
  const times = [];
  const renders = [];
  for (let i = 0; i < runs; i++) {
    const [rendered, painted] = await app.call((done) => {
      // The panel is painted in the frame that follows its insertion into the page.
      let inserted = 0;
      const observer = new MutationObserver(() => {
        if (inserted || !document.querySelector('section.settings')) return;
        inserted = performance.now() - start;
        observer.disconnect();
        requestAnimationFrame(() => done([inserted, performance.now() - start]));
      });
      observer.observe(document.body, { childList: true, subtree: true });
      const start = performance.now();
      const event = new KeyboardEvent('keydown', { code: 'Comma', key: ',', ctrlKey: true, bubbles: true, cancelable: true });
      (document.activeElement || document.body).dispatchEvent(event);
    });
    renders.push(rendered);
    times.push(painted);
    await app.run(() => {
      const event = new KeyboardEvent('keydown', { code: 'Escape', key: 'Escape', bubbles: true, cancelable: true });
      (document.activeElement || document.body).dispatchEvent(event);
    });
    await until('closed', () => app.run(() => !document.querySelector('section.settings')));
    await sleep(100);
  }
  console.log(`settings_open_median_ms ${median(times).toFixed(1)}`);
  console.log(`settings_open_p95_ms ${p95(times).toFixed(1)}`);
  console.log(`settings_render_median_ms ${median(renders).toFixed(1)}`);
});
