// The drawer's companions on a real display: the bottom handle's grip and focus bar
// (where they sit, what they draw, that clicking them leaves the keyboard focus where it
// was), the global shortcut from the keyboard, and the tray menu as a status-notifier
// host sees it on the session bus.
import { execFileSync, spawn } from 'node:child_process';
import { runTest, check, until } from './support.mjs';
import { X_SCREEN, grab, savePng } from './x_grab.mjs';

const xdo = (...args) => execFileSync('xdotool', args).toString().trim();
const visible = (name) => {
  try {
    return xdo('search', '--onlyvisible', '--name', `^${name}$`).split('\n')[0];
  } catch {
    return null;
  }
};
const geometry = (id) => Object.fromEntries(xdo('getwindowgeometry', '--shell', id).split('\n').map((l) => l.split('=')));

const near = (got, want, tolerance = 3) => got.every((v, i) => Math.abs(v - want[i]) <= tolerance);

// Grabs the area until `drawn(image)` holds (the panel's frame has come), else the last grab.
const grabWhen = (what, area, drawn, ms = 5000) =>
  until(what, () => grab(...area), { ms, accept: drawn }).catch(() => grab(...area));

// A session bus of the test's own, so that the tray's menu can be reached as a host does.
const bus = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1']).toString().trim().split('\n');
const busEnv = { DBUS_SESSION_BUS_ADDRESS: bus[0] };
const gdbus = (...args) => execFileSync('gdbus', ['call', '--session', '--dest', 'com.tallowmere.local', ...args], { env: { ...process.env, ...busEnv }, stdio: ['ignore', 'pipe', 'pipe'] }).toString();
const menuPath = '/MenuBar';
const menuItems = () => [...gdbus('--object-path', menuPath, '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '@as []')
  .matchAll(/\((\d+), \{'label': <'([^']*)'>/g)].map((m) => ({ id: m[1], label: m[2] }));

try {
  await runTest({ env: busEnv }, async (app) => {
    await until('the drawer at start', () => visible('Quillnest'));
    await app.call((done) => {
      window.__events = [];
      Promise.all(['summon', 'focus-control', 'request-quit'].map((name) =>
        window.__QUILLNEST__.listen(name, (payload) => window.__events.push([name, payload])))).then(() => done(true));
    });
    const events = () => app.run(() => window.__events.map(([name, payload]) => (payload == null ? name : `${name} ${payload}`)));

    // The shortcuts and the login item answer at start: no "not found" any more.
    check('the shortcut in force', (await app.invoke('shortcut')).ok === 'Cmd+Alt+Shift+ArrowUp');
    check('the second shortcut is registered', (await app.invoke('down_registered')).ok === true);
    check('the login item reads as not registered', (await app.invoke('login')).ok === 0);

    // Hidden with the handle on: the grip at the bottom centre.
    check('hide with the handle', (await app.invoke('hide', { handle: true })).ok === null);
    const gripId = await until('the grip', () => visible('Quillnest handle'));
    check('the drawer is hidden', !visible('Quillnest'));
    const grip = geometry(gripId);
    check('the grip sits 2 above the bottom, centred', grip.X === '938' && grip.Y === '1061' && grip.WIDTH === '44' && grip.HEIGHT === '17', JSON.stringify(grip));
    const pill = [36, 37, 41];
    const gripShot = await grabWhen('the grip drawn', [938 - 8, 1061 - 8, 60, 27], (image) => near(image.at(30, 16), pill));  // the screen ends at 1080
    savePng(gripShot, 'handle-grip');
    check('the pill is drawn in its colour', near(gripShot.at(30, 16), pill), JSON.stringify(gripShot.at(30, 16)));

    // The click opens the drawer.
    xdo('mousemove', '960', '1069', 'click', '1');
    await until('the drawer after a click on the grip', () => visible('Quillnest'));
    check('a click on the grip summons the drawer', !visible('Quillnest handle') && (await events()).includes('summon'), JSON.stringify(await events()));

    // The wheel: down and sideways never open it, up does.
    await app.invoke('hide', { handle: true });
    await until('the grip again', () => visible('Quillnest handle'));
    xdo('mousemove', '960', '1069', 'click', '5', 'click', '6', 'click', '7');
    // An answer from the main loop comes after it has handled the wheel's events.
    await app.invoke('down_registered');
    await app.invoke('down_registered');
    check('scrolling down or sideways on the grip leaves the drawer hidden', !visible('Quillnest'));
    xdo('click', '4');
    await until('the drawer after scrolling up on the grip', () => visible('Quillnest'));
    check('scrolling up on the grip summons the drawer', !visible('Quillnest handle'));

    // The global shortcut from the keyboard toggles it: out (the page slides it away) and in.
    xdo('key', 'super+alt+shift+Up');
    await until('the drawer to slide out', () => !visible('Quillnest'));
    check('the shortcut hides a visible drawer', true);
    xdo('key', 'super+alt+shift+Down');
    await until('the drawer back', () => visible('Quillnest'));
    check('the second shortcut summons it', true);

    // A running focus: the bar, with someone typing in another window.
    const since = Date.now() - 61_000;
    await app.invoke('hide', { handle: false, focus: { title: 'Write the report', elapsed: 0, since, finished: false } });
    const barId = await until('the focus bar', () => visible('Quillnest handle'));
    const bar = geometry(barId);
    check('the bar sits 14 above the bottom, centred', bar.X === '807' && bar.Y === '1030' && bar.WIDTH === '306' && bar.HEIGHT === '36', JSON.stringify(bar));
    const holder = spawn(X_SCREEN, ['hold-focus'], { stdio: ['pipe', 'pipe', 'inherit'] });
    const holderId = await new Promise((resolve) => holder.stdout.once('data', (d) => resolve(d.toString().trim())));
    await until('the focus holder to have the keyboard', () => xdo('getwindowfocus') === holderId);
    const barDrawn = (image) => near(image.at(200, 4), [34, 35, 40]) && near(image.at(17, 18), [169, 180, 255]) && near(image.at(270 + 5, 18), [51, 53, 74]);
    const first = await grabWhen('the bar drawn', [807, 1030, 306, 36], barDrawn);
    savePng(first, 'handle-bar');
    check('the bar is drawn', barDrawn(first), JSON.stringify([first.at(200, 4), first.at(17, 18), first.at(275, 18)]));
    const clockChanged = (later) => [...Array(60).keys()].some((dx) => [...Array(36).keys()].some((y) => later.at(174 + dx, y).join() !== first.at(174 + dx, y).join()));
    check('the clock moves on by itself', clockChanged(await grabWhen('the clock to move', [807, 1030, 306, 36], clockChanged)));

    xdo('mousemove', String(807 + 236 + 16), '1048', 'click', '1');
    await until('focus-control', async () => (await events()).includes('focus-control "pause"') || (await events()).includes('focus-control pause'));
    check('pause reaches the page as focus-control', true);
    check('the keyboard stays with the other window', xdo('getwindowfocus') === holderId, `${xdo('getwindowfocus')} vs ${holderId}`);
    check('the drawer stays hidden', !visible('Quillnest'));

    // Just finished: "Focus complete", the time in green, one undo button.
    await app.invoke('refresh_handle', { handle: false, focus: { title: 'Write the report', elapsed: 1_500_000, finished: true } });
    const finished = (image) => near(image.at(17, 18), [166, 223, 191]) && near(image.at(270 + 5, 18), [51, 53, 74]) && near(image.at(236 + 5, 18), [34, 35, 40]);
    const done = await grabWhen('the finished bar drawn', [807, 1030, 306, 36], finished);
    savePng(done, 'handle-bar-finished');
    check('a finished focus shows a green dot and the undo circle', finished(done),
          JSON.stringify([done.at(17, 18), done.at(275, 18), done.at(241, 18)]));
    xdo('mousemove', String(807 + 270 + 16), '1048', 'click', '1');
    await until('undo', async () => (await events()).some((e) => e.startsWith('focus-control') && e.includes('undo')));
    check('undo reaches the page', true);
    check('the keyboard is still with the other window', xdo('getwindowfocus') === holderId);
    holder.stdin.end();

    // The tray's menu, by language, and its items.
    const items = await until('the tray menu on the bus', () => menuItems().length === 2 && menuItems());
    check('the tray menu in the language of the page', items.map((i) => i.label).join('|') === 'Show Quillnest|Quit Quillnest', JSON.stringify(items));
    await app.invoke('set_language', { language: 'zh-Hant' });
    check('set_language retitles the tray', menuItems().map((i) => i.label).join('|') === '顯示 Quillnest|結束 Quillnest', JSON.stringify(menuItems()));
    await app.invoke('set_language', { language: 'en' });
    if (visible('Quillnest')) {
      xdo('key', 'super+alt+shift+Up');
      await until('the drawer to slide out', () => !visible('Quillnest'));
    }
    const show = items.find((i) => i.label === 'Show Quillnest');
    gdbus('--object-path', menuPath, '--method', 'com.canonical.dbusmenu.Event', '--', show.id, 'clicked', '<0>', '0');
    await until('the drawer from the tray', () => visible('Quillnest'));
    check('the tray item show summons the drawer', true);
    const quit = items.find((i) => i.label === 'Quit Quillnest');
    // The program may leave the bus before its answer to the click has gone out; its quitting
    // is what is checked.
    try {
      gdbus('--object-path', menuPath, '--method', 'com.canonical.dbusmenu.Event', '--', quit.id, 'clicked', '<0>', '0');
    } catch (e) {
      if (!/NoReply/.test(e.message)) throw e;
    }
    const ended = await until('the program to quit', () => { try { menuItems(); return false; } catch { return true; } }, 8000).catch(() => false);
    check('the tray item quit asks the page, which quits', ended);
  });
} finally {
  try { process.kill(Number(bus[1])); } catch {}
}
