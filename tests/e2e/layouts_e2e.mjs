// Layouts at the default drawer height and at the smallest the setting allows, in both
// languages: the report sheet keeps its main button in view and its body scrolls with
// the wheel, a toast waits for an open dialog to close and then expires, the calendar's
// month label stays on one line, the tour's fields are wide enough to read; then a
// screenshot of every view for each language and height (the welcome card of a first
// start too), saved to build/e2e/.
import { execFileSync } from 'node:child_process';
import { runTest, check, until } from './support.mjs';
import { grab } from './x_grab.mjs';

const pad = (n) => String(n).padStart(2, '0');
const day = (offset) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const today = day(0);
const settings = {
  registeredTags: ['alpha', 'work', 'home'],
  groups: [{ name: 'Work', tags: ['work'] }, { name: 'Life', tags: ['home'] }],
  pins: [],
};
const notes = {
  [`Daily/${today}.md`]:
    `# ${today}\n\n- 09:00:00 Plan the river trip with [[Garden]] #alpha\n- 10:00:00 [ ] buy film for the river trip\n` +
    `- 11:00:00 lunch with Ana #work\n- 12:00:00 a longer thought that needs more than one line to say what it means, ` +
    `so the row wraps inside its column #home\n`,
  [`Daily/${day(-3)}.md`]: `# ${day(-3)}\n\n- 08:30:00 three days ago #work\n`,
  'Projects/Garden.md': '# Garden\n\nSeeds for the river bank.\n',
  'Ideas.md': '# Ideas\n\nA list of [[Garden]] plans.\n',
  '.quillnest/settings.json': JSON.stringify(settings, null, 2) + '\n',
};

// A session that ended uncleanly raises the incident banner at start.
const config = { 'app-session': 'running' };

const exists = (app, selector) => app.run((s) => !!document.querySelector(s), selector);
const press = (app, ...keys) => app.browser.keys(keys);

// The box of the first element matching `selector`, and the viewport, in CSS pixels.
const box = (app, selector) =>
  app.run((s) => {
    const e = document.querySelector(s);
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height, vh: innerHeight, vw: innerWidth };
  }, selector);

// Whether the text of the first element matching `selector` lies on one line.
const oneLine = (app, selector) =>
  app.run((s) => {
    const e = document.querySelector(s);
    if (!e) return null;
    const range = document.createRange();
    range.selectNodeContents(e);
    const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
    return tops.size === 1;
  }, selector);

// Whether a text field shows its whole placeholder.
const placeholderFits = (app, selector) =>
  app.run((s) => {
    const e = document.querySelector(s);
    if (!e) return null;
    const style = getComputedStyle(e);
    const context = document.createElement('canvas').getContext('2d');
    context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const room = e.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return context.measureText(e.placeholder).width <= room + 1 ? true : `${context.measureText(e.placeholder).width} > ${room}`;
  }, selector);

// The windows mapped on the X screen besides the program's own, as "WIDTHxHEIGHT+X+Y".
const windows = () =>
  execFileSync('xwininfo', ['-root', '-children']).toString().split('\n')
    .map((line) => /\s(\d+x\d+\+-?\d+\+-?\d+)\s/.exec(line)?.[1]).filter(Boolean);

// The mean of the red, green and blue of a part of the X screen, 0 to 255.
function brightness(geometry) {
  const [, width, height, x, y] = /(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(geometry).map(Number);
  const image = grab(x, y, width, height);
  let sum = 0;
  for (const value of image.data) sum += value;
  return sum / image.data.length;
}

const escapeAll = (app) => app.escapeAll();

// Reloads the page with `language` and `height` stored and waits for the desk at that height.
async function setUp(app, language, height) {
  await app.run((language, height) => {
    localStorage.setItem('language', JSON.stringify(language));
    localStorage.setItem('height', JSON.stringify(height));
    localStorage.setItem('quillnest:tour:v1', 'true');
    window.__before_reload = true;
    location.reload();
  }, language, height);
  await until('the reload', () => app.run(() => document.readyState === 'complete' && !window.__before_reload), 20000);
  await until('the desk', () => exists(app, '.pane-more'), 20000);
  await until('the drawer height', () => app.run((h) => Math.abs(innerHeight - Math.round(1080 * h / 100)) < 6, height));
}

async function command(app, english, chinese, language) {
  await press(app, 'Control', 'p');
  await until('the commands', () => exists(app, '.overlay.commands .find'));
  await app.run(() => document.querySelector('.overlay.commands .find').focus());
  const name = language === 'en' ? english : chinese;
  await app.typeText(name);
  await until('the command alone and chosen', () => app.run((name) => {
    const rows = document.querySelectorAll('.overlay.commands .results li');
    return rows.length === 1 && rows[0].classList.contains('chosen') && rows[0].textContent.includes(name);
  }, name));
  await (await app.browser.$('.overlay.commands .results li.chosen')).click();
  await until('the commands to close', async () => !(await exists(app, '.overlay.commands')));
}

// Every view once, each saved as layouts-LANGUAGE-HEIGHT-VIEW.png.
async function walk(app, language, height) {
  const shot = (view) => app.screenshot(`layouts-${language}-${height}-${view}`);
  // LAYOUTS_ONLY=zh-Hant-24 walks one language and height alone, while mending a view.
  const only = process.env.LAYOUTS_ONLY;
  if (only && only !== `${language}-${height}`) return;
  const en = language === 'en';

  await shot('desk');
  await until('the incident banner', () => exists(app, '.maintenance-alert'));
  await app.run(() => document.querySelector('.capture .mode').click());
  await until('the modes menu', () => exists(app, '.overlay.modes'));
  check(`${language} ${height}%: the banner waits while a menu is open`, !(await exists(app, '.maintenance-alert')));
  await shot('modes');
  await escapeAll(app);
  check(`${language} ${height}%: and comes back when it closes`, await until('the banner again', () => exists(app, '.maintenance-alert')).catch(() => false));
  if (language === 'en' && height === 34) {
    check('the banner goes away by itself', await until('the banner to expire', async () => !(await exists(app, '.maintenance-alert')), 20000).catch(() => false));
  } else {
    await app.run(() => [...document.querySelectorAll('.maintenance-alert button')].at(-1).click());
  }

  if (height === 34) {
    // Tooltips are drawn by the page, dark, and a press takes them away.
    const before = windows();
    await (await app.browser.$('.capture .send-button')).moveTo();
    const tip = await until('the tooltip', () => app.run(() => document.querySelector('.page-tooltip')?.textContent), 3000).catch(() => null);
    check(`${language}: the page draws the tooltip`, tip && tip.length > 0, tip);
    // The page's tooltip comes after a longer rest than the system's would, and a script
    // run goes through the program's main loop after that: a system tooltip window
    // would be mapped by now.
    await app.run(() => true);
    const added = windows().filter((w) => !before.includes(w));
    check(`${language}: and no system tooltip window opens beside it`, added.length === 0, JSON.stringify(added));
    // The press takes the tooltip away and leaves none waiting to show over the menu.
    await (await app.browser.$('.capture .mode')).click();
    await until('the modes menu', () => exists(app, '.overlay.modes'));
    const over = await app.run(() => ({ shown: !!document.querySelector('.page-tooltip'), waiting: document.documentElement.hasAttribute('data-tooltip-waiting') }));
    check(`${language}: no tooltip over the open menu`, !over.shown && !over.waiting, JSON.stringify(over));
    await escapeAll(app);
  }

  await press(app, 'Control', '2');
  await until('the tag columns', () => exists(app, '.column[data-col^="#"]'));
  await shot('tags');
  await press(app, 'Control', '3');
  await until('the focus stats', () => exists(app, '.focus-stats'));
  await shot('focus');
  await press(app, 'Control', '1');
  await until('the day columns', () => exists(app, `.column[data-col="${today}"]`));

  await app.run(() => document.querySelector('.entry').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 300, clientY: 120 })));
  if (await until('the entry menu', () => exists(app, '.overlay.entry-menu'), 2000).catch(() => false)) await shot('entry-menu');
  await escapeAll(app);

  await (await app.browser.$('.pane-more')).click();
  await until('the pane actions', () => exists(app, '.overlay.pane-actions'));
  await shot('pane-actions');
  await escapeAll(app);

  await press(app, 'Control', 'f');
  await until('the search', () => exists(app, '.overlay.search .find'));
  await app.browser.keys([...'river']);
  await until('results', () => exists(app, '.overlay.search .results li .label'));
  await shot('search');
  await escapeAll(app);

  await press(app, 'Control', 'o');
  await until('the switch', () => exists(app, '.overlay.switch .find'));
  await shot('switch');
  await escapeAll(app);

  await press(app, 'Control', 'p');
  await until('the commands', () => exists(app, '.overlay.commands .results li'));
  await shot('commands');
  const field = await box(app, '.overlay.commands .find');
  await app.typeText(en ? 'trash' : '垃圾');
  await until('one command left', () => app.run(() => document.querySelectorAll('.overlay.commands .results li').length === 1));
  const narrowed = await box(app, '.overlay.commands .find');
  check(`${language} ${height}%: the command field keeps its place as the list shrinks`, narrowed.top === field.top, `${field.top} -> ${narrowed.top}`);
  await escapeAll(app);

  await command(app, 'Jump to date', '跳至日期', language);
  await until('the calendar', () => exists(app, '.overlay.calendar .calendar-grid'));
  check(`${language} ${height}%: the month label keeps to one line`, await oneLine(app, '.calendar-top .month'));
  await shot('calendar');
  await escapeAll(app);

  await press(app, 'Control', '/');
  await until('the help', () => exists(app, '.overlay.help'));
  await shot('help');
  await escapeAll(app);

  await command(app, 'Trash', '垃圾桶', language);
  await until('the trash', () => exists(app, '.overlay.trash'));
  await shot('trash');
  await escapeAll(app);

  await command(app, 'Manage tag groups', '管理標籤組', language);
  await until('the groups editor', () => exists(app, '.overlay.groups .group-card'));
  await shot('groups');
  if (height === 24) {
    // A group without a name cannot be saved: the editor says so with a toast, which
    // waits for the editor to close, then shows and expires.
    await app.run(() => {
      const name = document.querySelector('.overlay.groups input.card-name');
      name.value = '';
      name.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await app.run(() => document.querySelector('.overlay.groups .finish').click());
    await until('the name field to take the focus', () => app.run(() => document.activeElement?.matches('input.card-name')));
    check(`${language}: no toast over the open groups editor`, await exists(app, '.overlay.groups') && !(await exists(app, '.toast')));
    await escapeAll(app);
    check(`${language}: the toast shows once the editor closed`, await until('the toast', () => exists(app, '.toast')).catch(() => false));
    check(`${language}: and expires`, await until('the toast to expire', async () => !(await exists(app, '.toast')), 6000).catch(() => false));
  } else {
    await escapeAll(app);
  }

  await app.run(() => document.querySelector('.entry .item-tag')?.click());
  await until('the tag picker', () => exists(app, '.overlay.tag-picker'));
  await shot('tag-picker');
  await escapeAll(app);

  await app.run(() => [...document.querySelectorAll('.entry .title')].find((e) => e.textContent.includes('lunch'))?.click());
  await until('the note pane', () => exists(app, '.note-pane'));
  await shot('note');
  await press(app, 'Escape');
  await until('the pins pane', () => exists(app, '.pins-pane'));

  await press(app, 'Control', ',');
  await until('the settings', () => exists(app, 'section.settings'));
  for (const [tab, english, chinese] of [['general', 'General', '一般'], ['display', 'Display', '外觀'], ['notes', 'Notes', '筆記'], ['help', 'Help', '支援']]) {
    await (await app.browser.$(`//section[contains(@class,"settings")]//button[normalize-space(.)=${JSON.stringify(en ? english : chinese)}]`)).click();
    await shot(`settings-${tab}`);
    if (tab === 'general' && height === 34) {
      // The language list is a system popup: it follows the dark theme.
      const before = windows();
      const select = await app.run(() => {
        const r = document.querySelector('.language-picker select').getBoundingClientRect();
        return [window.screenX + r.left + r.width / 2, window.screenY + r.top + r.height / 2].map(Math.round);
      });
      execFileSync('xdotool', ['mousemove', String(select[0]), String(select[1]), 'click', '1']);
      // The popup's window is made at the screen's corner and then placed by the list, and
      // drawn after that: its shade counts once it stands by the list and is drawn (a window
      // not drawn yet is black).
      const placed = () => windows().find((w) => {
        if (before.includes(w)) return false;
        const [, width, height, x, y] = /(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(w).map(Number);
        return x <= select[0] && select[0] <= x + width && y - 60 <= select[1] && select[1] <= y + height + 60;
      });
      const drawn = () => {
        const popup = placed();
        return popup ? { popup, shade: brightness(popup) } : null;
      };
      const seen = await until('the popup drawn by the list', drawn, { ms: 5000, accept: (v) => v && v.shade > 20 && v.shade < 90 }).catch(drawn);
      check(`${language}: the language popup is dark`, !!seen && seen.shade > 20 && seen.shade < 90, `${seen?.popup} ${seen?.shade}`);
      const popup = seen?.popup;
      execFileSync('xdotool', ['key', 'Escape']);
      await until('the popup to close', () => !windows().includes(popup), 3000).catch(() => {});
      await until('the settings still open', () => exists(app, 'section.settings'));
    }
  }
  await app.run(() => [...document.querySelectorAll('section.settings button')].find((b) => /Report an issue|回報問題/.test(b.textContent)).click());
  await until('the report preview', () => exists(app, 'dialog.maintenance-sheet pre.preview'), 10000);
  const main = await box(app, 'dialog.maintenance-sheet .sheet-actions .primary');
  const sheet = await box(app, 'dialog.maintenance-sheet');
  check(`${language} ${height}%: the report's main button is in view`,
        main && main.top >= sheet.top && main.bottom <= sheet.bottom && main.bottom <= main.vh, JSON.stringify({ main, sheet }));
  const scroll = () => app.run(() => document.querySelector('dialog.maintenance-sheet .sheet-body').scrollTop);
  const overflows = await app.run(() => {
    const body = document.querySelector('dialog.maintenance-sheet .sheet-body');
    return body.scrollHeight > body.clientHeight + 1;
  });
  if (overflows) {
    const body = await app.browser.$('dialog.maintenance-sheet .sheet-body');
    // A person scrolls a sheet they see: it at rest and drawn, its box the same on two
    // frames in a row. A wheel sent before the frame that first draws the sheet finds no
    // scrolling body yet and scrolls nothing.
    await until('the sheet drawn at rest', () =>
      app.call((done) => {
        const sheet = document.querySelector('dialog.maintenance-sheet');
        const box = () => JSON.stringify(sheet.getBoundingClientRect());
        const before = box();
        const moving = () => sheet.getAnimations({ subtree: true })
          .some((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);
        requestAnimationFrame(() => requestAnimationFrame(() => done(!moving() && box() === before)));
      }),
    );
    // What the wheel met, should the body not scroll: the events the page had and where.
    await app.run(() => {
      window.__wheels = [];
      addEventListener('wheel', (event) => window.__wheels.push(`${event.deltaY} ${event.target.className}`), { capture: true, passive: true });
    });
    // The driver's release of a wheel turns it back (a wheel event of the opposite
    // delta), which may come before the body is read: the wheel is released once it has.
    await app.browser.action('wheel').scroll({ origin: body, deltaY: 300 }).perform(true);
    const scrolled = await until('the body to scroll', async () => (await scroll()) > 0, 3000).catch(() => false);
    check(`${language} ${height}%: the wheel scrolls the report's body`, scrolled,
          JSON.stringify(await app.run(() => ({ wheels: window.__wheels, top: document.querySelector('dialog.maintenance-sheet .sheet-body').scrollTop }))));
    await app.browser.releaseActions();
  } else {
    check(`${language} ${height}%: the report fits without scrolling`, true);
  }
  check(`${language} ${height}%: the check box is drawn by the page`,
        await app.run(() => getComputedStyle(document.querySelector('.report-form input[type="checkbox"]')).appearance === 'none'));
  await shot('report');
  await press(app, 'Escape');
  await until('the sheet to close', async () => !(await exists(app, 'dialog.maintenance-sheet')));
  await press(app, 'Escape');

  await app.run(() => window.dispatchEvent(new Event('quillnest:tour')));
  await until('the tour', () => exists(app, 'dialog.onboarding[open]'));
  for (let step = 0; step < 6; step++) {
    await app.settle();
    if (step === 1) {
      const field = await box(app, 'dialog.onboarding .daily-folder input');
      check(`${language} ${height}%: the tour's folder field is wide enough to read`, field && field.width >= 120, JSON.stringify(field));
    }
    if (step === 2) check(`${language} ${height}%: the practice field shows its whole placeholder`, (await placeholderFits(app, 'dialog.onboarding .practice-capture input')) === true);
    await shot(`tour-${step}`);
    await app.run(() => document.querySelector('dialog.onboarding .next').click());
    await until('the next step', () => app.run((s) => s === 5 || document.querySelector('dialog.onboarding [role="progressbar"]')?.getAttribute('aria-valuenow') === String(s + 2), step)).catch(() => {});
  }
  await until('the tour to close', async () => !(await exists(app, 'dialog.onboarding')));
}

// The welcome card of a first start, before any folder: each language at each height.
async function welcome(app) {
  await until('the welcome card', () => exists(app, '.welcome-actions'), 15000);
  for (const language of ['en', 'zh-Hant']) {
    for (const height of [34, 24]) {
      if (process.env.LAYOUTS_ONLY && process.env.LAYOUTS_ONLY !== `${language}-${height}`) continue;
      await app.run((language, height) => {
        localStorage.setItem('language', JSON.stringify(language));
        localStorage.setItem('height', JSON.stringify(height));
        window.__before_reload = true;
        location.reload();
      }, language, height);
      await until('the reload', () => app.run(() => document.readyState === 'complete' && !window.__before_reload), 20000);
      await until('the welcome card', () => exists(app, '.welcome-actions'), 15000);
      await until('the drawer height', () => app.run((h) => Math.abs(innerHeight - Math.round(1080 * h / 100)) < 6, height));
      await app.settle();
      // The card comes to rest at the new height a little after the window has it.
      const boxes = async () => ({ card: await box(app, '.welcome'), actions: await box(app, '.welcome-actions') });
      const inView = ({ card, actions }) => card.top >= 0 && actions.bottom <= card.bottom && card.bottom <= card.vh;
      const { card, actions } = await until('the welcome card in place', boxes, { accept: inView }).catch(boxes);
      check(`${language} ${height}%: the welcome card and its buttons are in view`, inView({ card, actions }), JSON.stringify({ card, actions }));
      await app.screenshot(`layouts-${language}-${height}-welcome`);
    }
  }
}

await runTest({}, welcome);

await runTest({ notes, config }, async (app) => {
  await until('the desk', () => exists(app, '.pane-more'), 20000);
  for (const language of ['en', 'zh-Hant']) {
    for (const height of [34, 24]) {
      await setUp(app, language, height);
      await walk(app, language, height);
    }
  }
});
