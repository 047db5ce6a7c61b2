// The rail moves exactly one column per Ctrl+Alt+Left/Right and per edge button, with and
// without reduced motion, in the middle of a long rail, in a quick burst of presses and at
// its start where days are added before; a scroll that ends between columns comes to rest
// on a column's start.
import { check, runTest, until } from './support.mjs';

const KEY = { Ctrl: '\uE009', Alt: '\uE00A', Left: '\uE012', Right: '\uE014' };

async function chord(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

const day_number = (day) => Date.parse(`${day}T00:00:00Z`) / 86_400_000;

// Waits until the rail has not moved for 20 frames, then answers its first visible day
// and how far its scroll is from a column start (in px).
const rest = (app) =>
  app.call((done) => {
    const rail = document.getElementById('rail');
    let last = rail.scrollLeft;
    let still = 0;
    const frame = () => {
      if (rail.scrollLeft === last) still++;
      else [still, last] = [0, rail.scrollLeft];
      if (still < 20) return requestAnimationFrame(frame);
      const edge = rail.getBoundingClientRect().left;
      const columns = [...rail.querySelectorAll('.column')];
      const first = columns.find((column) => column.getBoundingClientRect().right > edge + 1);
      done({ day: first.dataset.col, off: Math.abs(first.getBoundingClientRect().left - edge) });
    };
    requestAnimationFrame(frame);
  });

// Runs `moves` (each a function making one or more moves, with the columns it should
// move) and answers each move's columns as the rail's first visible day changed.
async function steps(app, moves) {
  let at = await rest(app);
  const seen = [];
  for (const [move, columns] of moves) {
    await move();
    const now = await rest(app);
    seen.push({ want: columns, got: day_number(now.day) - day_number(at.day), off: Math.round(now.off) });
    at = now;
  }
  return seen;
}

const ok = (seen) => seen.every((s) => s.got === s.want && s.off <= 1);
const show = (seen) => seen.map((s) => `${s.got}/${s.want}${s.off > 1 ? ` off ${s.off}px` : ''}`).join(' ');

const repeat = (n, item) => Array.from({ length: n }, () => item);

async function rail_moves(app, motion) {
  const { browser } = app;
  await until('the rail', () => app.run(() => document.querySelectorAll('#rail .column').length > 1), 15000);
  const press = (key, times = 1) => async () => {
    for (let i = 0; i < times; i++) await chord(browser, KEY.Ctrl, KEY.Alt, key);
  };
  const click = (side) => async () => (await browser.$(`.edge.${side}`)).click();

  const keys = await steps(app, [...repeat(8, [press(KEY.Left), -1]), ...repeat(8, [press(KEY.Right), 1])]);
  check(`${motion}: each Ctrl+Alt+Left/Right moves one column`, ok(keys), show(keys));
  const buttons = await steps(app, [...repeat(4, [click('prev'), -1]), ...repeat(4, [click('next'), 1])]);
  check(`${motion}: each edge button moves one column`, ok(buttons), show(buttons));
  const burst = await steps(app, [[press(KEY.Left, 3), -3], [press(KEY.Right, 3), 3]]);
  check(`${motion}: three quick presses move three columns`, ok(burst), show(burst));

  // Near the rail's start, where a move adds days before the first (the second press).
  const width = () => app.run(() => document.getElementById('rail').scrollWidth);
  const before = await width();
  const start = await steps(app, [
    [() => app.run(() => {
      const rail = document.getElementById('rail');
      rail.scrollTo({ left: 3 * (rail.querySelector('.column').getBoundingClientRect().width + 10), behavior: 'instant' });
    }), null],
    ...repeat(3, [press(KEY.Left), -1]),
    ...repeat(3, [press(KEY.Right), 1]),
  ]);
  const grew = (await width()) > before;
  check(`${motion}: at the rail's start, where days are added, each press moves one column`, grew && ok(start.slice(1)), `${show(start.slice(1))}${grew ? '' : ' (no days added)'}`);

  // A scroll of the user's own that stops between two columns.
  const between = await steps(app, [
    [() => app.run(() => {
      const rail = document.getElementById('rail');
      const pitch = rail.querySelector('.column').getBoundingClientRect().width + 10;
      rail.scrollBy({ left: pitch * 2.3, behavior: 'instant' });
    }), 2],
  ]);
  check(`${motion}: a scroll that stops between columns rests on a column start`, ok(between), show(between));
}

const pad = (n) => String(n).padStart(2, '0');
const long_ago = new Date(Date.now() - 200 * 86_400_000);
const notes = { [`Daily/${long_ago.getFullYear()}-${pad(long_ago.getMonth() + 1)}-${pad(long_ago.getDate())}.md`]: '- 09:00:00 old\n' };

await runTest({ notes }, (app) => rail_moves(app, 'animated'));
await runTest({ notes, config: { '../gtk-3.0/settings.ini': '[Settings]\ngtk-enable-animations=0\n' } }, async (app) => {
  check('the page sees the request for reduced motion', await app.run(() => matchMedia('(prefers-reduced-motion: reduce)').matches));
  await rail_moves(app, 'reduced motion');
});
