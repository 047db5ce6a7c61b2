// The first run and the settings: the welcome card opens the default folder and the
// tour follows once, Escape stores its flag; every settings tab is used once (language
// with the native side following, a recorded shortcut pressed with xdotool, the login
// item's autostart entry, the daily folder with an entry captured into it); the report
// preview in both languages and the update sheet. Screenshots go to build/e2e/.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { runTest, check, until, windowShown } from './support.mjs';

const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;

await runTest({}, async (app) => {
  const { run, browser } = app;
  const notes = join(app.home, 'Documents', 'Quillnest');
  const button = (text) => browser.$(`//button[normalize-space(.)=${JSON.stringify(text)}]`);
  const exists = (selector) => run((selector) => !!document.querySelector(selector), selector);
  const textOf = (selector) => run((selector) => document.querySelector(selector)?.textContent ?? null, selector);

  // First run: the welcome card, then the default folder, then the tour at its second step.
  await until('the welcome card', () => exists('.welcome'), 15000);
  // A click while the drawer still slides in can land beside the moving button.
  await app.settle();
  await (await button('Use Documents / Quillnest')).click();
  await until('the tour', () => run(() => document.querySelector('dialog.onboarding')?.open === true), 15000);
  check('the tour starts at the daily-folder step after the first folder opens',
        (await textOf('dialog.onboarding h2')) === 'Daily notes folder', await textOf('dialog.onboarding h2'));
  check('the default folder exists on disk', existsSync(notes), notes);
  await app.screenshot('tour');
  await browser.keys('Escape');
  await until('the tour to close', async () => !(await exists('dialog.onboarding')));
  check('Escape stores the tour flag', (await run(() => localStorage.getItem('quillnest:tour:v1'))) === 'true');

  // General tab.
  await browser.keys(['Control', ',']);
  await until('the settings', () => exists('section.settings'));
  await app.screenshot('settings-general');

  const loginSwitch = await browser.$('button[role="switch"][aria-label="Open at login"]');
  await loginSwitch.click();
  const entry = join(app.home, '.config', 'autostart', 'com.tallowmere.local.desktop');
  check('the login switch writes the autostart entry', await until('the entry', () => existsSync(entry)).catch(() => false), entry);
  check('the switch shows it on', await until('login on', () => run(() =>
    document.querySelector('button[aria-label="Open at login"]')?.getAttribute('aria-checked') === 'true')).catch(() => false));

  await (await browser.$('.key-input')).click();
  check('the recorder asks for a shortcut', (await textOf('.key-input')) === 'Press new shortcut', await textOf('.key-input'));
  await browser.keys(['Control', 'Shift', 'k']);
  const stored = join(app.config, 'shortcut.txt');
  const key = await until('shortcut.txt', () => existsSync(stored) && readFileSync(stored, 'utf8')).catch(() => '');
  check('the recorded shortcut is stored', key === 'Ctrl+Shift+K', JSON.stringify(key));
  await app.call((done) => {
    window.__told = [];
    Promise.all(['toggle-visible', 'summon'].map((name) => window.__QUILLNEST__.listen(name, () => window.__told.push(name)))).then(() => done(true));
  });
  // The window and the page both know whether the drawer is out: the page's document is
  // hidden once the window is.
  const drawerIs = (shown) => async () => windowShown() === shown && (await run(() => document.hidden)) === !shown;
  execFileSync('xdotool', ['key', 'ctrl+shift+k']);
  check('the new shortcut hides the drawer', await until('hidden', drawerIs(false), 5000).catch(() => false),
        `the page was told: ${await run(() => window.__told)}`);
  execFileSync('xdotool', ['key', 'ctrl+shift+k']);
  check('and summons it again', await until('shown', drawerIs(true), 8000).catch(() => false),
        `the page was told: ${await run(() => window.__told)}; the keyboard is with ${execFileSync('xdotool', ['getwindowfocus']).toString().trim()}`);

  // Hiding closed the settings; they open again on the general tab once the drawer is in.
  await app.settle();
  await browser.keys(['Control', ',']);
  await until('the settings after the summon', () => exists('.language-picker select'));
  await (await browser.$('.language-picker select')).selectByAttribute('value', 'zh-Hant');
  check('the page follows the language', await until('Chinese', async () => (await textOf('section.settings h2')) === '設定')
    .catch(() => false), await textOf('section.settings h2'));
  const native = await app.invoke('snapshot', { root: '/elsewhere', force: false });
  check('the native side follows the language', native.err === '已切換資料夾，操作已取消', JSON.stringify(native));
  await app.screenshot('settings-general-zh');
  await (await browser.$('.language-picker select')).selectByAttribute('value', 'en');
  await until('English', async () => (await textOf('section.settings h2')) === 'Settings');

  // Display tab.
  await (await button('Display')).click();
  await until('the display tab', () => exists('input[aria-label="Drawer height"]'));
  await app.screenshot('settings-display');

  // Notes tab: a new daily folder, then an entry captured into it.
  await (await button('Notes')).click();
  const field = await browser.$('.daily-folder input');
  await field.waitForExist();
  await app.screenshot('settings-notes');
  await field.setValue('Journal');
  await (await button('Apply')).click();
  const settingsFile = join(notes, '.quillnest', 'settings.json');
  const written = await until('settings.json', () => existsSync(settingsFile) &&
    JSON.parse(readFileSync(settingsFile, 'utf8')).dailyFolder === 'Journal').catch(() => false);
  check('Apply writes the daily folder to the settings file', written);
  await browser.keys('Escape');
  await until('the settings to close', async () => !(await exists('section.settings')));
  const capture = await browser.$('.capture .cm-content');
  await capture.click();
  await app.typeText('into the journal');
  await browser.keys('Enter');
  const daily = join(notes, 'Journal', `${today}.md`);
  const entryText = await until('the daily note', () => existsSync(daily) && readFileSync(daily, 'utf8')).catch(() => '');
  check('a captured entry lands in the new daily folder', /into the journal/.test(entryText), JSON.stringify(entryText));

  // Help tab: the report preview in both languages, then the update sheet.
  await browser.keys(['Control', ',']);
  await until('the settings', () => exists('section.settings'));
  await (await button('Help')).click();
  await (await button('Report an issue')).waitForExist();
  await app.screenshot('settings-help');
  await (await button('Report an issue')).click();
  const english = await until('the preview', () => textOf('dialog.maintenance-sheet pre.preview'), 10000).catch(() => '');
  check('the report preview is shown as text', typeof english === 'string' && english.length > 20, JSON.stringify(english));
  await app.screenshot('maintenance-report');
  await browser.keys('Escape');
  await until('the sheet to close', async () => !(await exists('dialog.maintenance-sheet')));
  check('Escape closes the sheet and leaves the settings open', await exists('section.settings'));
  if (!(await exists('section.settings'))) await browser.keys(['Control', ',']);
  await (await button('General')).click();
  await (await browser.$('.language-picker select')).selectByAttribute('value', 'zh-Hant');
  await until('Chinese', async () => (await textOf('section.settings h2')) === '設定');
  await (await button('支援')).click();
  await (await button('回報問題')).click();
  const chinese = await until('the Chinese preview', async () => {
    const text = await textOf('dialog.maintenance-sheet pre.preview');
    return text && text !== english ? text : null;
  }, 10000).catch(() => '');
  check('the preview follows the language', !!chinese && /[\u4e00-\u9fff]/.test(chinese), JSON.stringify(chinese));
  await browser.keys('Escape');
  await until('the sheet to close', async () => !(await exists('dialog.maintenance-sheet')));

  await (await button('檢查更新')).click();
  await until('the update sheet', () => exists('dialog.maintenance-sheet .update-pane'));
  const status = await until('the check to end', async () => {
    const text = await textOf('dialog.maintenance-sheet .update-pane');
    return text && !text.includes('正在檢查更新') ? text : null;
  }, 20000).catch(() => '');
  check('a check that cannot reach the feed says so', /無法連線至更新服務|版本資料不完整/.test(status ?? ''), status);
  await app.screenshot('maintenance-update');

  await browser.keys('Escape');
  await until('the sheet to close', async () => !(await exists('dialog.maintenance-sheet')));

  // The AI skill through the save dialog: the path typed into its name field.
  const skill = join(app.home, 'skill.zip');
  // The keys go to the dialog once it is on screen: a window that was not there before.
  const shownWindows = () => execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.*']).toString().trim().split('\n');
  const before = new Set(shownWindows());
  await (await browser.$('.skill button')).click();
  await until('the save dialog', () => shownWindows().find((id) => !before.has(id) &&
    Number(execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString().match(/WIDTH=(\d+)/)[1]) > 200), 10000);
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  execFileSync('xdotool', ['type', '--delay', '20', skill]);
  execFileSync('xdotool', ['key', 'Return']);
  const saved = await until('the archive', () => existsSync(skill) && readFileSync(skill).subarray(0, 2).toString() === 'PK',
    8000).catch(() => false);
  check('the AI skill is saved where the dialog was pointed', saved, skill);
  check('and the page says so', await until('saved', async () => (await textOf('.skill-status'))?.includes('已儲存 AI 技能'))
    .catch(() => false), await textOf('.skill-status'));
  check('the drawer stayed while the dialog was open', windowShown());
  await app.screenshot('settings-skill-saved');
});
