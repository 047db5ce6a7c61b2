// What the screen says on Linux, in both languages: every view, sheet, menu and panel is
// walked and its text, titles, labels and placeholders read; none may name another
// platform's system, file manager or settings, nor show its key symbols. An English system
// with a remembered folder (and storage left from earlier starts) starts in English; the web
// view keeps its storage in the application's folder; the login switch keeps showing the
// autostart entry after a language change; a Chinese LANGUAGE list reaches the page through
// navigator.language. Screenshots go to build/e2e/.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { runTest, check, until, CONFIG_NAME } from './support.mjs';

const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
const notes = {
  [`Daily/${today}.md`]: `# ${today}\n\n- 09:00:00 Plan the river trip #alpha\n- 10:00:00 [ ] buy film\n- 11:00:00 lunch, see [[Garden]]\n`,
  'Garden.md': '# Garden\n\nSeeds for the river bank. #alpha\n',
  '.quillnest/settings.json': JSON.stringify({ registeredTags: ['alpha'], groups: [{ name: 'Work', tags: ['alpha'] }] }),
};

// Texts of each language that the walk clicks by.
const words = {
  en: { settings: 'Settings', tabs: ['General', 'Display', 'Notes', 'Help'], report: 'Report an issue', update: 'Check for updates',
    calendar: 'Jump to date', groups: 'Manage tag groups', trash: 'Trash', modes: 'Switch view', login: 'Open at login' },
  'zh-Hant': { settings: '設定', tabs: ['一般', '外觀', '筆記', '支援'], report: '回報問題', update: '檢查更新',
    calendar: '跳至日期', groups: '管理標籤組', trash: '垃圾桶', modes: '切換檢視', login: '登入時開啟' },
};

// Every text node and every title, label, description and placeholder of the page that
// names what this platform does not have.
function offending() {
  const bad = /macOS|Finder|\bMac\b|System Settings|Login Items|⌘|⌥|⇧|⌃/;
  const found = [];
  if (bad.test(document.title)) found.push(`title: ${document.title}`);
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) if (bad.test(walker.currentNode.nodeValue)) found.push(walker.currentNode.nodeValue.trim());
  for (const element of document.body.querySelectorAll('*')) {
    for (const name of ['title', 'aria-label', 'aria-description', 'placeholder', 'alt', 'aria-valuetext']) {
      const value = element.getAttribute(name);
      if (value && bad.test(value)) found.push(`${element.tagName.toLowerCase()} ${name}: ${value}`);
    }
  }
  return found;
}

function walker(app) {
  const { run, browser } = app;
  const exists = (selector) => run((s) => !!document.querySelector(s), selector);
  const textOf = (selector) => run((s) => document.querySelector(s)?.textContent ?? null, selector);
  const press = (...keys) => browser.keys(keys);
  const clickText = (selector, text) => run((s, t) => {
    const found = [...document.querySelectorAll(s)].find((e) => e.textContent.trim() === t);
    found?.click();
    return !!found;
  }, selector, text);
  const escapeAll = () => app.escapeAll();
  const seen = [];
  // Reads the page at one stop: the language it is in and what it may not say.
  const look = async (language, stop, { shot = false } = {}) => {
    const [lang, found] = await Promise.all([run(() => document.documentElement.lang), run(offending)]);
    seen.push(stop);
    check(`${language} ${stop}: speaks ${language} and names nothing foreign`, lang === language && found.length === 0,
          JSON.stringify({ lang, found }));
    if (shot) await app.screenshot(`words-${language}-${stop}`);
  };
  return { exists, textOf, press, clickText, escapeAll, look, seen };
}

async function openCommand(w, name) {
  await w.press('Control', 'p');
  await until('the command list', () => w.exists('.overlay.commands .results li'));
  await until(`the command ${name}`, () => w.clickText('.overlay.commands .results li .label', name));
}

// Walks the desk, the panels, the menus, the settings, the sheets and the tour.
async function walk(app, language) {
  const w = walker(app);
  const t = words[language];
  await w.escapeAll();
  for (const [key, mode, selector] of [['2', 'tags', '.desk'], ['3', 'focus', '.focus-stats'], ['1', 'date', '.column.today']]) {
    await w.press('Control', key);
    await until(`the ${mode} mode`, () => w.exists(selector));
    await w.look(language, `desk-${mode}`, { shot: mode === 'date' });
  }

  await until('the view switch', () => w.exists(`button[aria-label="${t.modes}"]`));
  await app.run((label) => document.querySelector(`button[aria-label="${label}"]`).click(), t.modes);
  await until('the modes menu', () => w.exists('.overlay.modes'));
  await w.look(language, 'modes-menu');
  await w.escapeAll();

  await app.run(() => document.querySelector('.pane-more').click());
  await until('the pane actions', () => w.exists('.overlay.pane-actions'));
  await w.look(language, 'pane-actions');
  await w.press('ArrowRight');
  await until('the second page', () => w.exists('.pane-actions [data-extra]'));
  await w.look(language, 'pane-actions-more');
  await w.escapeAll();

  await app.run(() => {
    const row = document.querySelector('.column.today .entry');
    const box = row.getBoundingClientRect();
    row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.top + 8 }));
  });
  await until('the entry menu', () => w.exists('.overlay.entry-menu'));
  await w.look(language, 'entry-menu');
  await w.escapeAll();

  await app.run(() => document.querySelector('.entry .item-tag')?.click());
  await until('the tag picker', () => w.exists('.overlay.tag-picker'));
  await w.look(language, 'tag-picker');
  await w.escapeAll();

  for (const [key, panel] of [['f', 'search'], ['o', 'switch'], ['p', 'commands'], ['/', 'help']]) {
    await w.press('Control', key);
    await until(`the ${panel} panel`, () => w.exists(`.overlay.${panel}`));
    await app.settle();
    await w.look(language, `panel-${panel}`, { shot: panel === 'commands' || panel === 'help' });
    await w.escapeAll();
  }
  for (const [name, panel] of [[t.calendar, 'calendar'], [t.groups, 'groups'], [t.trash, 'trash']]) {
    await openCommand(w, name);
    await until(`the ${panel} panel`, () => w.exists(`.overlay.${panel}`));
    await w.look(language, `panel-${panel}`);
    await w.escapeAll();
  }

  await app.run(() => document.querySelector('.column.today .entry .title').click());
  await until('the note pane', () => w.exists('.note-pane'));
  await w.look(language, 'note-pane', { shot: true });
  await w.escapeAll();

  await w.press('Control', ',');
  await until('the settings', () => w.exists('section.settings'));
  for (const tab of t.tabs) {
    await until(`the ${tab} tab`, () => w.clickText('section.settings button', tab));
    await app.settle();
    await w.look(language, `settings-${tab}`, { shot: true });
  }
  await until('the report sheet', async () => (await w.clickText('section.settings button', t.report)) && w.exists('dialog.maintenance-sheet pre.preview'), 10000);
  await w.look(language, 'report-sheet', { shot: true });
  await w.press('Escape');
  await until('the sheet to close', async () => !(await w.exists('dialog.maintenance-sheet')));
  await until('the update sheet', async () => (await w.clickText('section.settings button', t.update)) && w.exists('dialog.maintenance-sheet .update-pane'));
  await w.look(language, 'update-sheet');
  await w.press('Escape');
  await until('the sheet to close', async () => !(await w.exists('dialog.maintenance-sheet')));

  await app.run(() => window.dispatchEvent(new Event('quillnest:tour')));
  await until('the tour', () => app.run(() => document.querySelector('dialog.onboarding')?.open === true));
  for (let step = 1; step <= 6; step++) {
    await until(`tour step ${step}`, () => app.run((n) => document.querySelector('dialog.onboarding .dots')?.getAttribute('aria-valuenow') === String(n), step));
    await w.look(language, `tour-${step}`, { shot: step === 6 });
    if (step < 6) await app.run(() => document.querySelector('dialog.onboarding .next').click());
  }
  await w.press('Escape');
  await until('the tour to close', async () => !(await w.exists('dialog.onboarding')));
  await w.escapeAll();
  return w.seen.length;
}

async function chooseLanguage(app, value, heading) {
  const w = walker(app);
  if (!(await w.exists('section.settings'))) await w.press('Control', ',');
  await until('the language picker', () => w.exists('.language-picker select'));
  await (await app.browser.$('.language-picker select')).selectByAttribute('value', value);
  await until(`the page in ${value}`, async () => (await w.textOf('section.settings h2')) === heading);
}

// The session marker of a run that never ended: the page starts with the incident alert.
await runTest({ notes, config: { 'app-session': 'running' } }, async (app) => {
  const { run } = app;
  await until('the desk', () => run(() => !!document.querySelector('.column.today .entry')), 20000);
  check('an English system with a remembered folder starts in English',
        (await run(() => document.documentElement.lang)) === 'en', await run(() => document.documentElement.lang));
  const data = join(app.home, '.local', 'share');
  check('the web view keeps its data in the application\'s folder',
        existsSync(join(data, CONFIG_NAME)) && !existsSync(join(data, 'quillnest-e2e')), data);

  // The incident alert and its sheet, in both languages.
  const w = walker(app);
  await until('the incident alert', () => w.exists('.maintenance-alert'), 10000);
  await w.look('en', 'incident-alert', { shot: true });
  await run(() => {
    localStorage.setItem('language', '"zh-Hant"');
    location.reload();
  });
  await until('the incident alert in Chinese', () => run(() => document.documentElement.lang === 'zh-Hant' &&
    !!document.querySelector('.maintenance-alert')), 20000);
  await w.look('zh-Hant', 'incident-alert');
  await run(() => document.querySelector('.maintenance-alert button').click());
  await until('the incident sheet', () => w.exists('dialog.maintenance-sheet'));
  await w.look('zh-Hant', 'incident-sheet', { shot: true });
  await w.press('Escape');
  await until('the sheet to close', async () => !(await w.exists('dialog.maintenance-sheet')));

  // Storage from earlier starts, without a language, says nothing about the language.
  await run(() => {
    localStorage.removeItem('language');
    localStorage.setItem('height', '34');
    localStorage.setItem('tm:/notes:draft', '"x"');
    location.reload();
  });
  await until('the desk after the reload', () => run(() => !!document.querySelector('.column.today .entry')), 20000);
  check('and stays English after a reload with earlier storage', (await run(() => document.documentElement.lang)) === 'en');

  const english = await walk(app, 'en');

  // The login switch on, then a language change: the switch still shows the entry.
  const entry = join(app.home, '.config', 'autostart', 'com.tallowmere.local.desktop');
  await chooseLanguage(app, 'en', 'Settings');
  await (await app.browser.$(`button[role="switch"][aria-label="${words.en.login}"]`)).click();
  await until('the autostart entry', () => existsSync(entry));
  await chooseLanguage(app, 'zh-Hant', '設定');
  const shown = await until('the switch', () => run((label) =>
    document.querySelector(`button[role="switch"][aria-label="${label}"]`)?.getAttribute('aria-checked'), words['zh-Hant'].login));
  check('the login switch shows the autostart entry after a language change', shown === 'true', shown);
  await app.screenshot('words-zh-Hant-login-after-language');

  const chinese = await walk(app, 'zh-Hant');
  check('both languages walk the same stops', english === chinese && english > 25, `${english} / ${chinese}`);
});

// A Chinese first choice in LANGUAGE wins over an English LANG, on the page as on the native
// side; the welcome card speaks Linux in both languages.
await runTest({ lang: 'en_US.UTF-8', env: { LANGUAGE: 'zh_TW:en' } }, async (app) => {
  const w = walker(app);
  await until('the welcome card', () => w.exists('.welcome'), 20000);
  const [language, lang] = await app.run(() => [navigator.language, document.documentElement.lang]);
  check('navigator.language is the first entry of LANGUAGE', /^zh-TW$/i.test(language), language);
  await w.look('zh-Hant', 'welcome', { shot: true });
  const native = await app.invoke('snapshot', { root: '/elsewhere', force: false });
  check('the native side speaks Chinese too', typeof native.err === 'string' && /[\u4e00-\u9fff]/.test(native.err), JSON.stringify(native));
  await (await app.browser.$('.welcome .language-picker select')).selectByAttribute('value', 'en');
  await until('English', () => app.run(() => document.documentElement.lang === 'en'));
  await w.look('en', 'welcome', { shot: true });
  check('the page was Chinese before the choice', lang === 'zh-Hant', lang);
});
