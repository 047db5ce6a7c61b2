// What the real X screen shows of the transparent drawer, with a compositor over a
// one-colour desktop: after captures, mode switches, overlays opened and closed and the
// drawer hidden and summoned, every pixel where the page lets the desktop through shows
// the desktop's colour, as the same state drawn anew does (a resize makes the web view
// draw every pixel again). The web view's own screenshots cannot show this: only the grab
// of the screen has what a person sees. Grabs go to build/e2e/screen-*.png.
import { execFileSync } from 'node:child_process';
import { runTest, check, until, windowShown } from './support.mjs';
import { X_SCREEN, grab, savePng } from './x_grab.mjs';

const root = [0x3c, 0x8c, 0x5a];
// Names this run's kept evidence apart from every other run's.
const run_id = `${new Date().toISOString().replace(/[-:.]/g, '')}-${process.pid}`;
execFileSync(X_SCREEN, ['root', root.map((v) => v.toString(16).padStart(2, '0')).join('')]);

const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const day = (offset) => {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset, 12);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const notes = {
  [`Daily/${day(0)}.md`]: '- 08:05:00 Morning pages #journal\n- 09:12:30 - [ ] Call the plumber #home\n- 10:40:00 Reading notes on attention #reading\n',
  [`Daily/${day(-1)}.md`]: '- 18:20:00 Return library books #home\n- 21:00:00 Sketched the garden plan #ideas\n',
  'Projects/Garden.md': '# Garden\n\nBeds and a small pond. #ideas\n',
  '.quillnest/settings.json': JSON.stringify({ registeredTags: ['home', 'ideas', 'journal', 'reading'], groups: [{ name: 'Life', tags: ['home'] }] }),
};

const is_root = (image, i) => image.data[i] === root[0] && image.data[i + 1] === root[1] && image.data[i + 2] === root[2];
// Two draws of the same state may round an edge's antialiasing apart by a level or two.
const near_root = (image, i) => root.every((v, c) => Math.abs(image.data[i + c] - v) <= 8);

await runTest({ notes }, async (app) => {
  const { run, browser } = app;
  const exists = (selector) => run((selector) => !!document.querySelector(selector), selector);
  const button = (...texts) => browser.$(`//button[${texts.map((t) => `normalize-space(.)=${JSON.stringify(t)}`).join(' or ')}]`);
  await until('the desk', () => exists('.desk .column.today .entry'), 20000);
  const frame = await browser.getWindowRect();
  const drawer = () => grab(frame.x, frame.y, frame.width, frame.height);
  // The screen shows the page's last frame: a speck put in the window's corner has reached
  // the screen and, taken away, left it. The page draws its frames in order and the
  // compositor paints the damage it is told of in order, so every frame before the speck's
  // is on the screen too; a grab taken only frames after the page's change could show the
  // frame before it, which is no stale pixel.
  const speck = '255,0,255';
  const corner = () => grab(frame.x, frame.y, 1, 1).at(0, 0).join();
  const on_screen = async () => {
    await run(() => {
      const dot = Object.assign(document.createElement('div'), { id: 'screen-speck' });
      dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;z-index:2147483647;pointer-events:none;background:#f0f';
      document.documentElement.append(dot);
    });
    await until('the speck on the screen', () => corner() === speck);
    await run(() => document.getElementById('screen-speck').remove());
    await until('the speck gone from the screen', () => corner() !== speck);
  };
  // The page at rest (no transition or animation running but those that never end, and
  // the rail not moving: it carries data-moving while it does), and its last frame on the
  // screen.
  const settled = () => until('the page at rest', () => run(() => !document.querySelector('#rail[data-moving]') && document.getAnimations()
    .every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity)), 5000)
    .then(on_screen);
  // The same state drawn anew: the window made taller and back.
  const drawn_anew = async () => {
    await app.invoke('height', { value: 40 });
    await until('the taller window', async () => (await browser.getWindowRect()).height !== frame.height);
    await app.invoke('height', { value: 34 });
    await until('the window back', async () => (await browser.getWindowRect()).height === frame.height);
    await settled();
    return drawer();
  };

  // A mode's key, then its icon on the mode button.
  const switch_mode = async (key, name) => {
    const icon = () => run(() => document.querySelector('.capture .mode').innerHTML);
    const before = await icon();
    await browser.keys(['Control', key]);
    await until(`the ${name} mode's icon`, async () => (await icon()) !== before);
  };

  // The rail's moves, counted: a switch puts the rail where it rests, and a move after it
  // would shift the columns a moment after they were drawn.
  await run(() => {
    window.__railMoves = 0;
    new MutationObserver((records) => {
      for (const record of records) if (record.oldValue === null && record.target.hasAttribute('data-moving')) window.__railMoves++;
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-moving'], attributeOldValue: true });
  });
  const rail_moves = () => run(() => window.__railMoves);
  // A mode switched to, the screen clean after it and the rail not moved since.
  const mode_shown = async (key, name, step) => {
    const moves = await rail_moves();
    await switch_mode(key, name);
    await clean(step);
    const moved = (await rail_moves()) - moves;
    check(`${step}: the columns stay where the switch put them`, moved === 0, `${moved} moves of the rail`);
  };

  // Where the page drawn anew shows the desktop, the screen before showed it too. A
  // failure keeps both grabs, and the first with its stale pixels marked, under names of
  // this run's own: the next run writes the usual names again.
  const clean = async (step) => {
    await settled();
    const seen = drawer();
    const anew = await drawn_anew();
    let through = 0;
    const stale = [];
    for (let i = 0; i < anew.data.length; i += 3) {
      if (!is_root(anew, i)) continue;
      through++;
      if (!near_root(seen, i)) stale.push(i / 3);
    }
    savePng(seen, `screen-${step}`);
    let detail = `${stale.length} stale of ${through} desktop pixels`;
    if (stale.length) {
      const at = (p) => [p % frame.width, Math.floor(p / frame.width)];
      const box = stale.reduce(([x0, y0, x1, y1], p) => {
        const [x, y] = at(p);
        return [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
      }, [Infinity, Infinity, -Infinity, -Infinity]);
      const marked = { ...seen, data: Buffer.from(seen.data) };
      for (const p of stale) marked.data.set([255, 0, 255], p * 3);
      const name = `screen-${step}-${run_id}`;
      detail += ` within ${box[0]}..${box[2]},${box[1]}..${box[3]}, first ` +
        stale.slice(0, 4).map((p) => `${at(p).join()} ${seen.data.subarray(p * 3, p * 3 + 3).join('/')}`).join(' ') +
        `; kept as ${[savePng(seen, `${name}-seen`), savePng(anew, `${name}-drawn-anew`), savePng(marked, `${name}-stale`)].join(' ')}`;
    }
    check(`${step}: no stale pixels where the desktop shows through`, stale.length === 0 && through > 10000, detail);
  };

  // Chinese is set in Noto Sans CJK TC: the page's text drawn in its own font list is the
  // same, pixel for pixel, as drawn in that face, and not as in the fallback face.
  const han = await run(() => {
    const family = getComputedStyle(document.documentElement).fontFamily;
    const pixels = (font) => {
      const context = Object.assign(document.createElement('canvas'), { width: 200, height: 24 }).getContext('2d');
      context.font = `16px ${font}`;
      context.fillText('記下想法管理標籤組', 0, 18);
      return context.getImageData(0, 0, 200, 24).data.join();
    };
    return { family, noto: pixels(family) === pixels("'Noto Sans CJK TC'"), fallback: pixels(family) === pixels("'Droid Sans Fallback'") };
  });
  check('Chinese text is set in Noto Sans CJK TC', han.noto && !han.fallback, JSON.stringify(han));

  await clean('start');

  // Captures: the capture pill's shadow stays as light as it was.
  const pill = await run(() => {
    const r = document.querySelector('.capture').getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
  });
  const shadow = () => {
    const band = grab(frame.x + pill.x, frame.y + pill.y + pill.height, pill.width, 24);
    let sum = 0;
    for (const v of band.data) sum += v;
    return sum / band.data.length;
  };
  const shadow_before = shadow();
  for (let i = 0; i < 4; i++) {
    await app.typeText(`capture ${i}`);
    await browser.keys(['Enter']);
    await until('the entry', () => run((t) => [...document.querySelectorAll('.entry .title')].some((e) => e.textContent === t), `capture ${i}`));
  }
  await settled();
  const shadow_after = shadow();
  check('the pill\'s shadow does not darken with each capture', Math.abs(shadow_after - shadow_before) < 1,
        `mean level ${shadow_before.toFixed(1)} -> ${shadow_after.toFixed(1)}`);
  await clean('captures');

  // The modes: tags, focus log, days.
  for (const [key, name] of [['2', 'tags'], ['3', 'focus'], ['1', 'days']]) await mode_shown(key, name, `mode-${name}`);

  // Overlays opened, then closed.
  const overlays = [
    ['help', async () => browser.keys(['Control', '/']), '.overlay.help'],
    ['commands', async () => browser.keys(['Control', 'p']), '.overlay.commands'],
    ['menu', async () => (await browser.$('.pane-more')).click(), '.overlay.pane-actions'],
    ['groups', async () => {
      await browser.keys(['Control', 'p']);
      await until('the command list', () => exists('.overlay.commands .find'));
      await app.typeText((await run(() => document.documentElement.lang)).startsWith('zh') ? '標籤組' : 'tag groups');
      await browser.keys(['Enter']);
    }, '.overlay.groups'],
  ];
  for (const [name, open, selector] of overlays) {
    await open();
    await until(name, () => exists(selector));
    await settled();
    savePng(drawer(), `screen-${name}-open`);
    await browser.keys(['Escape']);
    await until(`${name} closed`, async () => !(await exists('.overlay')));
    await clean(`${name}-closed`);
  }

  // The report sheet, from the settings' help tab.
  await browser.keys(['Control', ',']);
  await until('the settings', () => exists('section.settings'));
  await (await button('Help', '支援')).click();
  await (await button('Report an issue', '回報問題')).click();
  await until('the report sheet', () => run(() => document.querySelector('dialog.maintenance-sheet')?.open === true));
  await settled();
  savePng(drawer(), 'screen-report-open');
  await browser.keys('Escape');
  await until('the sheet closed', async () => !(await exists('dialog.maintenance-sheet')));
  await browser.keys('Escape');
  await until('the settings closed', async () => !(await exists('section.settings')));
  await clean('report-closed');

  // The other language: the settings' language picker, then the modes again.
  await browser.keys(['Control', ',']);
  await until('the settings', () => exists('section.settings'));
  await (await button('General', '一般')).click();
  const picker = await browser.$('.language-picker select');
  const other = (await picker.getValue()) === 'zh-Hant' ? 'en' : 'zh-Hant';
  await picker.selectByAttribute('value', other);
  await until('the other language', () => run((lang) => document.documentElement.lang.startsWith(lang.slice(0, 2)), other));
  await browser.keys('Escape');
  await until('the settings closed', async () => !(await exists('section.settings')));
  await clean(`${other}-settings-closed`);
  for (const [key, name] of [['2', 'tags'], ['1', 'days']]) await mode_shown(key, name, `${other}-mode-${name}`);

  // Hidden: the drawer slides out and its place shows the desktop; summoned, it is whole.
  await browser.keys('Escape');
  // The window and the page both know whether the drawer is out.
  const drawer_is = (out) => async () => windowShown() === out && (await run(() => document.hidden)) === !out;
  await until('the drawer hidden', drawer_is(false));
  // The compositor draws the desktop where the window was in its next frame.
  let left;
  let hidden;
  await until('the desktop in its place', () => {
    hidden = drawer();
    left = 0;
    for (let i = 0; i < hidden.data.length; i += 3) if (!is_root(hidden, i)) left++;
    return left === 0;
  }, 2000).catch(() => {});
  savePng(hidden, 'screen-hidden');
  check('the hidden drawer leaves only the desktop', left === 0, `${left} pixels`);
  execFileSync('xdotool', ['key', 'super+alt+shift+Up']);
  await until('the drawer back', drawer_is(true), 8000);
  await clean('summoned');
});
