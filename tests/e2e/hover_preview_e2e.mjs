// A hover preview starts only when the real pointer moves over a row: not when a jump to
// another mode brings a row under a pointer at rest (the web view then sends a pointer
// event of its own with the old position). Driven by the X pointer (xdotool), since the
// web view's own events are what is in question.
import { execFileSync } from 'node:child_process';
import { check, runTest, until } from './support.mjs';

const KEY = { Ctrl: '\uE009', Escape: '\uE00C' };
const xdo = (...args) => execFileSync('xdotool', args.map(String)).toString().trim();

async function chord(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

const pad = (n) => String(n).padStart(2, '0');
const day = (offset) => {
  const d = new Date(Date.now() + offset * 86_400_000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

// Yesterday's link row stands, in date mode, where tags mode shows an empty tag column.
const notes = {
  'Notes/Garden.md': 'Roses\n',
  [`Daily/${day(-1)}.md`]: '- 10:00:00 see [[Garden]]\n',
  [`Daily/${day(0)}.md`]: '- 09:00:00 first thought\n',
  '.quillnest/settings.json': '{"registeredTags":["garden"]}',
};

// The screen point at the middle of an element's box.
const centre = (app, selector) =>
  app.run((s) => {
    const element = document.querySelector(s);
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return [Math.round(window.screenX + r.left + r.width / 2), Math.round(window.screenY + r.top + r.height / 2)];
  }, selector);

const previewed = (app) => app.run(() => document.querySelector('.note-editor') !== null);

// What the page has had: where its last pointer event was on the screen, how many came
// over a row matching `selector`, and how many previews began to wait out their delay.
const watchPointer = (app, selector) =>
  app.run((selector) => {
    window.__pointer = { at: '', overRow: 0, waits: 0 };
    addEventListener('pointermove', (event) => {
      window.__pointer.at = `${event.screenX},${event.screenY}`;
      if (event.target instanceof Element && event.target.closest(selector)) window.__pointer.overRow++;
    }, true);
    new MutationObserver((changes) => {
      for (const change of changes) if (change.target.hasAttribute('data-hover-waiting')) window.__pointer.waits++;
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-hover-waiting'] });
  }, selector);
const pointer = (app) =>
  app.run(() => ({ ...window.__pointer, waiting: !!document.querySelector('[data-hover-waiting]'), open: !!document.querySelector('.note-editor') }));

await runTest({ notes }, async (app) => {
  const { browser } = app;
  const row = `.column[data-col="${day(-1)}"] .entry`;
  await until('yesterday’s row', () => centre(app, row), 15000);

  // The drawer has come to rest: the desk is painted and nothing moves (but the caret),
  // the rail has not scrolled for 20 frames.
  await until('a still desk', () =>
    app.call((done) => {
      const rail = document.getElementById('rail');
      const left = rail.scrollLeft;
      let frames = 0;
      const frame = () => {
        if (rail.scrollLeft !== left) return done(false);
        if (++frames < 20) return requestAnimationFrame(frame);
        done(
          performance.getEntriesByName('quillnest:desk-painted').length > 0 &&
            document.getAnimations().every((a) => a.effect?.getComputedTiming().iterations === Infinity),
        );
      };
      requestAnimationFrame(frame);
    }),
  );

  // Where the row stands once the desk is still: it can move while the desk settles.
  const spot = await centre(app, row);

  // Moving the pointer over the row previews the note its link names, after a wait.
  await watchPointer(app, row);
  xdo('mousemove', spot[0] - 3, spot[1]);
  xdo('mousemove', spot[0], spot[1]);
  const opened = await until('the preview', () => previewed(app), 3000).catch(() => false);
  // The pointer at rest, with no later movement's preview still to come, before Escape
  // closes the one shown.
  const rest = `${spot[0]},${spot[1]}`;
  const moved = await until('the pointer at rest', () => pointer(app), { accept: (now) => now.at === rest && !now.waiting });
  check('a pointer moved over the row previews its note, after a wait', opened && moved.waits >= 1, JSON.stringify(moved));
  await chord(browser, KEY.Escape);
  await until('the preview closed', async () => !(await previewed(app)));

  // In tags mode the pointer rests where the row was; the jump back brings it under it,
  // and the web view sends a pointer event of its own there, which must start no preview.
  await chord(browser, KEY.Ctrl, '2');
  await until('tags mode', () => app.run((s) => !document.querySelector(s), row));
  xdo('mousemove', spot[0] - 3, spot[1]);
  xdo('mousemove', spot[0], spot[1]);
  await until('the page to see the pointer at rest', () => app.run((at) => window.__pointer.at === at, rest));
  const before = await pointer(app);
  await chord(browser, KEY.Ctrl, '1');
  await until('the row again', () => centre(app, row));
  const after = await until('the web view’s own pointer event over the row', () => pointer(app), { accept: (now) => now.overRow > before.overRow });
  check('a jump that brings the row under a resting pointer starts no preview', after.waits === before.waits && !after.open, JSON.stringify({ before, after }));
  await chord(browser, KEY.Escape);
  const hidden = await until('the drawer hidden', () => app.run(() => document.body.classList.contains('leaving')), 3000).then(
    () => true,
    () => false,
  );
  check('the next Escape hides the drawer', hidden);
});
