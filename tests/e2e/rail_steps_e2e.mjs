// The rail moves exactly one column per Ctrl+Alt+Left/Right and per edge button, with and
// without reduced motion, in the middle of a long rail, in a quick burst of presses and at
// its start where days are added before; a scroll that ends between columns comes to rest
// on a column's start, and a wheel scroll to the rail's start that comes as it does stays
// where the wheel took it while days are added. The rail renders only the columns near the visible ones: a focused
// row scrolled far away and back still has the focus, and a jump to a far day shows it.
import { check, runTest, until } from './support.mjs';

const KEY = { Ctrl: '\uE009', Alt: '\uE00A', Left: '\uE012', Right: '\uE014' };

async function chord(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

const day_number = (day) => Date.parse(`${day}T00:00:00Z`) / 86_400_000;

// Waits until the page says no move runs (a move can pause on a busy machine) and the
// rail has not moved for 20 frames, then answers its first visible day and how far its
// scroll is from a column start (in px).
const rest = (app) =>
  app.call((done) => {
    const rail = document.getElementById('rail');
    let last = rail.scrollLeft;
    let still = 0;
    const frame = () => {
      if (rail.hasAttribute('data-moving')) still = 0;
      else if (rail.scrollLeft === last) still++;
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

  await wheel_to_start(app, motion);
}

// Waits until the rail, coming to rest, stands on its column start, unmoved for a frame,
// while its move is not yet over; answers false once the move is over without that.
const resting_on_column = (app, pitch) =>
  app.call((pitch, done) => {
    const rail = document.getElementById('rail');
    let last = NaN;
    let seen = false;
    const frame = () => {
      const moving = rail.hasAttribute('data-moving');
      const left = rail.scrollLeft;
      if (moving && left === last && Math.abs(left - Math.round(left / pitch) * pitch) <= 1) return done(true);
      if (seen && !moving) return done(false);
      seen ||= moving;
      last = left;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, pitch);

// The user's own wheel: a scroll that stops between columns, and one far to the left,
// where days are added before the first, that comes while the rail is coming to rest on
// its column. The rail stays where the wheel took it: it is not carried back to that
// column. On a busy machine the rail may have settled before the second scroll comes;
// the wheel then goes again.
async function wheel_to_start(app, motion) {
  const { browser } = app;
  const pitch = await app.run(() => Number(document.getElementById('rail').dataset.pitch));
  const wheel = async (columns) =>
    browser.action('wheel').scroll({ origin: await browser.$('#rail'), deltaX: Math.round(columns * pitch) }).perform(true);
  const width = () => app.run(() => document.getElementById('rail').scrollWidth);
  for (let tries = 1; ; tries++) {
    await app.run((pitch) => document.getElementById('rail').scrollTo({ left: 6 * pitch, behavior: 'instant' }), pitch);
    const paused = await rest(app);
    const before = await width();
    await wheel(-0.4);
    const caught = await resting_on_column(app, pitch);
    if (caught) await wheel(-5);
    const after = await rest(app);
    // The driver's release of the wheel scrolls it back: after the rail has been read.
    await browser.releaseActions();
    if (!caught && tries < 5) continue;
    const grew = (await width()) > before;
    check(`${motion}: a wheel scroll to the rail's start, as the rail comes to rest, stays there while days are added`,
      caught && grew && day_number(after.day) <= day_number(paused.day) - 4,
      `${paused.day} -> ${after.day}${grew ? '' : ' (no days added)'}${caught ? '' : ' (the rail always settled first)'}`);
    return;
  }
}

// The rail's columns in document order (what a screen reader reads) and the focused row.
const rail_state = (app) =>
  app.run(() => {
    const rail = document.getElementById('rail');
    const edge = rail.getBoundingClientRect();
    const columns = [...rail.querySelectorAll('.column')];
    const shown = columns.filter((c) => c.getBoundingClientRect().right > edge.left + 1 && c.getBoundingClientRect().left < edge.right - 1);
    const row = document.activeElement?.closest('.entry');
    return {
      order: columns.map((c) => c.dataset.col),
      shown: shown.map((c) => c.dataset.col),
      focused: row ? row.dataset.item : '',
    };
  });

async function held_focus_and_far_jump(app, today, far, full) {
  await until('the rail', () => app.run(() => document.querySelectorAll('#rail .column.today .entry').length > 0), 15000);
  // The page gives the capture bar the focus as it opens; the row takes it after that.
  await until('the capture bar focused', () => app.run(() => !!document.activeElement?.closest('.capture')), 15000);
  const focused = await until('a row focused', () => app.run(() => {
    const line = document.querySelector('#rail .column.today .entry .line');
    if (document.activeElement !== line) line.focus();
    return document.activeElement?.closest('.entry')?.dataset.item ?? '';
  }));
  const away = await steps(app, [[() => app.run(() => {
    const rail = document.getElementById('rail');
    rail.scrollBy({ left: -30 * (rail.querySelector('.column').getBoundingClientRect().width + 10), behavior: 'instant' });
  }), -30]]);
  const out = await rail_state(app);
  const rows = await until('all rows of a column scrolled to', () =>
    app.run((day) => document.querySelectorAll(`#rail .column[data-col="${day}"] .entry`).length, full.day),
    { accept: (n) => n === full.rows });
  check('a column scrolled to renders all its rows once the rail is still', rows === full.rows, `${rows}`);
  const sorted = (order) => order.every((day, i) => i === 0 || order[i - 1] < day);
  check('a focused row scrolled far out of the rail keeps the focus, the columns in the rail order',
    ok(away) && focused !== '' && out.focused === focused && !out.shown.includes(today) && sorted(out.order),
    `${show(away)} ${focused} -> ${out.focused} ${out.order.join(' ')}`);
  await steps(app, [[() => app.run(() => {
    const rail = document.getElementById('rail');
    rail.scrollBy({ left: 30 * (rail.querySelector('.column').getBoundingClientRect().width + 10), behavior: 'instant' });
  }), 30]]);
  const back = await rail_state(app);
  check('scrolled back, the row still has the focus', back.shown.includes(today) && back.focused === focused,
    `${back.shown.join(' ')} ${back.focused}`);

  // The calendar (from the name of a day shown) and its date field, then Enter: the rail
  // reaches that day, the last column shown.
  const jump = async (from, day) => {
    await (await app.browser.$(`#rail .column[data-col="${from}"] .dayname`)).click();
    await until('the calendar', () => app.run(() => !!document.querySelector('.overlay.calendar input[type="date"]')));
    await app.run((day) => {
      const field = document.querySelector('.overlay.calendar input[type="date"]');
      field.focus();
      field.value = day;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, day);
    await app.browser.keys(['Enter']);
    await until('the calendar closed', () => app.run(() => !document.querySelector('.overlay')));
    return { at: await rest(app), state: await rail_state(app) };
  };
  const jumped = await jump(today, far);
  check('a jump to a far day shows that day as the last column', jumped.state.shown.at(-1) === far, jumped.state.shown.join(' '));
  await app.screenshot('rail-far-jump');
  // Back from there the rail holds over a thousand days, and today's column, the last of
  // them, still comes to rest on its start.
  const back_today = await jump(far, today);
  check('back at today from a far day, the rail rests on a column start',
    back_today.state.shown.at(-1) === today && back_today.at.off <= 1, `${back_today.state.shown.join(' ')} off ${back_today.at.off}px`);
}

const pad = (n) => String(n).padStart(2, '0');
const day_of = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
const long_ago = day_of(new Date(Date.now() - 200 * 86_400_000));
const far = day_of(new Date(Date.now() - 3 * 365 * 86_400_000));
const today = day_of(new Date());
const notes = { [`Daily/${long_ago}.md`]: '- 09:00:00 old\n' };
// More rows than a still column's first rendering holds, on a day the rail scrolls to.
const full = { day: day_of(new Date(Date.now() - 30 * 86_400_000)), rows: 80 };
const many = Array.from({ length: full.rows }, (_, i) => `- ${pad(8 + Math.floor(i / 60))}:${pad(i % 60)}:00 row ${i}\n`).join('');

await runTest({ notes: { ...notes, [`Daily/${today}.md`]: '- 09:00:00 first\n- 10:00:00 second\n', [`Daily/${far}.md`]: '- 09:00:00 far\n', [`Daily/${full.day}.md`]: many } }, async (app) => {
  await held_focus_and_far_jump(app, today, far, full);
});
await runTest({ notes }, (app) => rail_moves(app, 'animated'));
await runTest({ notes, config: { '../gtk-3.0/settings.ini': '[Settings]\ngtk-enable-animations=0\n' } }, async (app) => {
  check('the page sees the request for reduced motion', await app.run(() => matchMedia('(prefers-reduced-motion: reduce)').matches));
  await rail_moves(app, 'reduced motion');
});
