// Dragging a tag between groups in the groups editor with the real pointer (xdotool): a
// plain drag moves the tag, a drag with Alt copies it, also when Alt is pressed only
// after the drag has begun.
import { execFileSync } from 'node:child_process';
import { check, runTest, until } from './support.mjs';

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

// Where the page last saw the drag, in screen points, and whether it began: the platform's
// drag drops a pointer movement made while it waits for the web view's answer to the one
// before (the next movement brings it up to date), so a pointer that stops may be shown
// where it was a moment before. A hand's small movements mend that; here the last
// movement is made again until the page has seen the drag where the pointer is.
const watchDrag = (app) =>
  app.run(() => {
    window.__drag = { began: false, x: -1, y: -1 };
    for (const type of ['dragstart', 'dragenter', 'dragover']) {
      window.addEventListener(type, (event) => {
        window.__drag.began = true;
        if (type === 'dragstart') return;
        Object.assign(window.__drag, { x: Math.round(window.screenX + event.clientX), y: Math.round(window.screenY + event.clientY) });
      }, true);
    }
  });

// A drag by the X pointer in steps; `alt` presses Alt before the button ('before'), with
// the button before the drag begins ('pressed'), once the drag has begun ('after'), once
// the pointer has stopped over the target ('last'), or not at all.
async function drag(app, { from, to }, tag, target, alt) {
  // The pointer rests on the chip: the page shows it under the pointer, which it does only
  // once an earlier drag has ended.
  await until(`the pointer on #${tag}`, () => {
    xdo('mousemove', ...from);
    return app.run((tag) => !!document.querySelector(`.overlay.groups .chip[data-tag="${tag}"]:hover`), tag);
  }, { every: 100 });
  await app.run(() => Object.assign(window.__drag, { began: false, x: -1, y: -1 }));
  if (alt === 'before') xdo('keydown', 'alt');
  xdo('mousedown', 1);
  if (alt === 'pressed') xdo('keydown', 'alt');
  const steps = 12;
  const step = (i) => [0, 1].map((k) => Math.round(from[k] + ((to[k] - from[k]) * i) / steps));
  await until('the drag to begin', () => {
    xdo('mousemove', ...step(1));
    return app.run(() => window.__drag.began);
  }, { every: 100 });
  if (alt === 'after') xdo('keydown', 'alt');
  for (let i = 2; i <= steps; i++) xdo('mousemove', ...step(i));
  // The drop goes where the page shows it would: its mark in the target card, with the
  // drag seen where the pointer stopped.
  await until('the drag seen over the target', () => {
    xdo('mousemove', ...to);
    return app.run((to, target) => {
      const seen = window.__drag;
      const card = [...document.querySelectorAll('.overlay.groups .group-card')].find((c) => c.querySelector('input.card-name')?.value === target);
      return Math.abs(seen.x - to[0]) <= 1 && Math.abs(seen.y - to[1]) <= 1 && !!card?.querySelector('.insert-before, .insert-after');
    }, to, target);
  }, { every: 100 });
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
  // A drag that moves on from a card's name to its chips keeps the card marked, though
  // the web view's drag events name no related target.
  const kept = await app.call((done) => {
    const card = [...document.querySelectorAll('.overlay.groups .group-card')].find((c) => c.querySelector('input.card-name')?.value === 'Life');
    const name = card.querySelector('input.card-name');
    const chips = card.querySelector('.chips');
    const point = (element) => {
      const r = element.getBoundingClientRect();
      return { clientX: r.left + 4, clientY: r.top + r.height / 2 };
    };
    const fire = (type, element, at) => element.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: new DataTransfer(), ...at }));
    fire('dragenter', name, point(name));
    fire('dragenter', chips, point(chips));
    fire('dragleave', name, point(chips));
    requestAnimationFrame(() => {
      const marked = card.classList.contains('receiving');
      fire('dragleave', chips, { clientX: 0, clientY: 0 });
      requestAnimationFrame(() => done(marked && !card.classList.contains('receiving')));
    });
  });
  check('moving between the parts of a card keeps it marked, and leaving it clears the mark', kept);

  await watchDrag(app);
  for (const [name, tag, from, to, alt, want] of cases) {
    // Both cards laid out and at rest: the same points twice running.
    let before = null;
    const at = await until(`#${tag} in ${from}, at rest`, async () => {
      const now = await points(app, tag, from, to);
      const same = JSON.stringify(now) === JSON.stringify(before);
      before = now;
      return same && now;
    });
    await drag(app, at, tag, to, alt);
    const got = await until('the drop', async () => {
      const now = await groups(app);
      return now[to].includes(tag) && now;
    }, 3000).catch(async () => groups(app));
    const sorted = (g) => JSON.stringify(['Work', 'Life'].map((group) => [...(g[group] ?? [])].sort()));
    check(name, sorted(got) === sorted(want), JSON.stringify(got));
  }
});
