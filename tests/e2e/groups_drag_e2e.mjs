// Dragging a tag between groups in the groups editor with the real pointer (xdotool): a
// plain drag moves the tag, a drag with Alt copies it, also when Alt is pressed only
// after the drag has begun.
import { execFileSync } from 'node:child_process';
import { check, runTest, sleep, until } from './support.mjs';

const xdo = (...args) => execFileSync('xdotool', args.map(String));

const settings = {
  registeredTags: ['work', 'home', 'trip'],
  groups: [{ name: 'Work', tags: ['work', 'trip'] }, { name: 'Life', tags: ['home'] }],
};
const notes = { 'Notes/a.md': 'x\n', '.quillnest/settings.json': JSON.stringify(settings) };

async function press(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

// Screen points of a tag's chip in the card `from` and of the empty end of the card `to`.
const points = (app, tag, from, to) =>
  app.run((tag, from, to) => {
    const cards = [...document.querySelectorAll('.overlay.groups .group-card')];
    const name = (card) => card.querySelector('input.card-name')?.value;
    const source = cards.find((card) => name(card) === from)?.querySelector(`.chip[data-tag="${tag}"]`);
    const target = cards.find((card) => name(card) === to)?.querySelector('.chips');
    if (!source || !target) return null;
    const at = (r, x, y) => [Math.round(window.screenX + r.left + x), Math.round(window.screenY + r.top + y)];
    const s = source.getBoundingClientRect();
    const t = target.getBoundingClientRect();
    return { from: at(s, s.width / 2, s.height / 2), to: at(t, t.width - 8, t.height / 2) };
  }, tag, from, to);

const groups = (app) =>
  app.run(() =>
    Object.fromEntries(
      [...document.querySelectorAll('.overlay.groups .group-card')]
        .filter((card) => card.querySelector('input.card-name'))
        .map((card) => [card.querySelector('input.card-name').value, [...card.querySelectorAll('.chip')].map((chip) => chip.dataset.tag)]),
    ),
  );

// A drag by the X pointer in small steps; `alt` presses Alt before the button
// ('before'), with the button before the drag begins ('pressed'), during the drag
// ('after'), once the pointer has stopped over the target ('last'), or not at all.
async function drag(app, { from, to }, target, alt) {
  xdo('mousemove', ...from);
  await sleep(50);
  if (alt === 'before') xdo('keydown', 'alt');
  xdo('mousedown', 1);
  if (alt === 'pressed') xdo('keydown', 'alt');
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from[0] + ((to[0] - from[0]) * i) / steps);
    const y = Math.round(from[1] + ((to[1] - from[1]) * i) / steps);
    xdo('mousemove', x, y);
    await sleep(30);
    if (alt === 'after' && i === 3) xdo('keydown', 'alt');
  }
  // The drop goes where the page shows it would: wait for its mark in the target card.
  await until('the drag over the target', () => app.run((target) => {
    const card = [...document.querySelectorAll('.overlay.groups .group-card')].find((c) => c.querySelector('input.card-name')?.value === target);
    return !!card?.querySelector('.insert-before, .insert-after');
  }, target));
  if (alt === 'last') xdo('keydown', 'alt');
  xdo('mouseup', 1);
  if (alt) xdo('keyup', 'alt');
}

await runTest({ notes }, async (app) => {
  const { browser } = app;
  await until('the rail', () => app.run(() => document.querySelectorAll('#rail .column').length > 1), 15000);
  await app.run(() => localStorage.setItem('language', '"en"'));
  await browser.refresh();
  await until('the rail again', () => app.run(() => document.querySelectorAll('#rail .column').length > 1), 15000);
  await press(browser, '\uE009', 'p');
  await until('the command finder', () => app.run(() => document.activeElement?.matches('.finder .find')));
  await app.typeText('tag groups');
  await until('the command', () => app.run(() => document.querySelector('.finder [role=option]')?.textContent.includes('tag groups')));
  await press(browser, '\uE007');
  await until('the groups editor', () => app.run(() => !!document.querySelector('.overlay.groups .group-card')));

  const cases = [
    ['a plain drag moves the tag', 'trip', 'Work', 'Life', null, { Work: ['work'], Life: ['home', 'trip'] }],
    ['Alt held from the start copies it', 'home', 'Life', 'Work', 'before', { Work: ['work', 'home'], Life: ['home', 'trip'] }],
    ['Alt pressed after the drag began copies it', 'work', 'Work', 'Life', 'after', { Work: ['work', 'home'], Life: ['home', 'trip', 'work'] }],
    ['Alt pressed at the drop, after the last movement, copies it', 'trip', 'Life', 'Work', 'last', { Work: ['work', 'home', 'trip'], Life: ['home', 'trip', 'work'] }],
    ['Alt pressed with the button, before the drag began, copies it', 'trip', 'Life', 'Work', 'pressed', { Work: ['work', 'home', 'trip'], Life: ['home', 'trip', 'work'] }],
  ];
  for (const [name, tag, from, to, alt, want] of cases) {
    const at = await until(`#${tag} in ${from}`, () => points(app, tag, from, to));
    await drag(app, at, to, alt);
    const got = await until('the drop', async () => {
      const now = await groups(app);
      return now[to].includes(tag) && now;
    }, 3000).catch(async () => groups(app));
    const sorted = (g) => JSON.stringify(['Work', 'Life'].map((group) => [...(g[group] ?? [])].sort()));
    check(name, sorted(got) === sorted(want), JSON.stringify(got));
  }
});
