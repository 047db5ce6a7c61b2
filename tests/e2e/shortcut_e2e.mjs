// The global shortcut on a real display: held down it toggles once; changed, the new key
// toggles the drawer and the old one no longer does, shortcut.txt holds it, a key that
// another program holds is refused while the old one keeps working; and the login item's
// autostart entry.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { runTest, check, until, sleep, SEND_CLOSE, APP } from './support.mjs';

const X_SCREEN = join(dirname(SEND_CLOSE), 'x_screen');
const xdo = (...args) => execFileSync('xdotool', args).toString().trim();
const drawerVisible = () => {
  try {
    return !!xdo('search', '--onlyvisible', '--name', '^Quillnest$');
  } catch {
    return false;
  }
};
await runTest({}, async (app) => {
  await until('the drawer at start', () => drawerVisible());
  // What the native side tells the page about the drawer, in order.
  await app.call((done) => {
    window.__told = 0;
    Promise.all(['summon', 'toggle-visible'].map((name) => window.__QUILLNEST__.listen(name, () => window.__told++))).then(() => done(true));
  });
  // Presses the keys and answers whether the drawer's visibility flipped.
  async function toggles(keys) {
    const before = drawerVisible();
    xdo('key', keys);
    return until(`${keys} to toggle the drawer`, () => drawerVisible() !== before, 2500).then(() => true, () => false);
  }
  // Presses the keys and answers whether the native side told the page anything: once two
  // answers from the main loop have come, it has handled the keys.
  async function tells(keys) {
    const told = await app.run(() => window.__told);
    xdo('key', keys);
    await app.invoke('down_registered');
    await app.invoke('down_registered');
    return (await app.run(() => window.__told)) !== told;
  }

  // Held past the key repeat's delay, the shortcut still toggles the drawer once.
  const toldBefore = await app.run(() => window.__told);
  xdo('keydown', 'super+alt+shift+Up');
  await sleep(1500);
  xdo('keyup', 'super+alt+shift+Up');
  await until('the drawer to hide', () => !drawerVisible());
  await app.invoke('down_registered');
  await app.invoke('down_registered');
  const held = (await app.run(() => window.__told)) - toldBefore;
  check('a held shortcut toggles once', held === 1, `${held}`);
  check('and the next press toggles again', await toggles('super+alt+shift+Up'));
  const shortcutFile = join(app.config, 'shortcut.txt');

  const set = await app.invoke('shortcut', { key: 'Cmd+Shift+Digit1' });
  check('a new shortcut is answered', set.ok === 'Cmd+Shift+Digit1', JSON.stringify(set));
  check('and stored as typed', readFileSync(shortcutFile, 'utf8') === 'Cmd+Shift+Digit1');
  check('the new keys toggle the drawer', await toggles('super+shift+1'));
  check('and again', await toggles('super+shift+1'));
  const shownBefore = drawerVisible();
  check('the old keys do nothing now', !(await tells('super+alt+shift+Up')) && drawerVisible() === shownBefore);
  check('the second shortcut still works', await toggles('super+alt+shift+Down'));

  // Another program holds Super+Alt+J: refused, and the shortcut in force keeps working.
  const holder = spawn(X_SCREEN, ['hold-key', 'j', '0x48'], { stdio: ['pipe', 'pipe', 'inherit'] });
  await new Promise((resolve) => holder.stdout.once('data', resolve));
  const refused = await app.invoke('shortcut', { key: 'Cmd+Alt+KeyJ' });
  check('a key another program holds is refused', refused.err === 'This shortcut is unavailable. Try a different key combination.', JSON.stringify(refused));
  check('the shortcut in force is unchanged', (await app.invoke('shortcut')).ok === 'Cmd+Shift+Digit1');
  check('so is the file', readFileSync(shortcutFile, 'utf8') === 'Cmd+Shift+Digit1');
  check('and its keys still toggle', await toggles('super+shift+1'));
  holder.stdin.end();
  const modifierless = await app.invoke('shortcut', { key: 'KeyK' });
  check('a key without a modifier is refused', modifierless.err === 'Include a modifier key in the shortcut.', JSON.stringify(modifierless));

  // The login item: an autostart entry naming this executable, removed again.
  const entry = join(app.home, '.config/autostart/com.tallowmere.local.desktop');
  const on = await app.invoke('login', { enable: true });
  check('login on answers enabled', on.ok === 1, JSON.stringify(on));
  const text = existsSync(entry) ? readFileSync(entry, 'utf8') : '';
  check('the autostart entry names the program', text.includes(`\nExec="${APP}"\n`), text);
  check('it reads back as enabled', (await app.invoke('login')).ok === 1);
  const off = await app.invoke('login', { enable: false });
  check('login off removes the entry', off.ok === 0 && !existsSync(entry), JSON.stringify(off));
});
