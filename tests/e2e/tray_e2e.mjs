// The tray icon as a status-notifier host sees it, on a session bus of the test's own
// with a host of our own (tray_host): the item registers, names a symbolic icon with a
// pixmap beside it, is not a menu only, and a left click (Activate) toggles the drawer.
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { runTest, check, until, SEND_CLOSE } from './support.mjs';

const TRAY_HOST = join(dirname(SEND_CLOSE), 'tray_host');
const visible = () => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Quillnest$']).toString().trim() !== '';
  } catch {
    return false;
  }
};

const bus = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1']).toString().trim().split('\n');
const busEnv = { DBUS_SESSION_BUS_ADDRESS: bus[0] };
const host = spawn(TRAY_HOST, [], { env: { ...process.env, ...busEnv }, stdio: ['pipe', 'pipe', 'inherit'] });
const answers = createInterface({ input: host.stdout });
const pending = [];
answers.on('line', (line) => pending.shift()?.(JSON.parse(line)));
const ask = (command) => new Promise((resolve) => {
  pending.push(resolve);
  if (command !== null) host.stdin.write(command + '\n');
});

try {
  check('the host owns the watcher', (await ask(null)).ready === true);
  await runTest({ env: busEnv }, async () => {
    const registered = await ask('wait');
    check('the item registers with the watcher', !!registered.service, JSON.stringify(registered));
    const props = await ask('props');
    check('a symbolic icon with a pixmap, not a menu only, with an exported menu',
      props.iconName === 'quillnest-symbolic' && props.itemIsMenu === false && props.menu === '/MenuBar' && props.pixmaps === 1,
      JSON.stringify(props));
    const menu = await ask('menu');
    check('the menu as the host reads it', (menu.labels || []).join('|') === 'Show Quillnest|Quit Quillnest', JSON.stringify(menu));

    await until('the drawer at start', visible);
    check('a left click answers', (await ask('activate')).ok === true);
    check('a left click hides a visible drawer', await until('the drawer to slide out', () => !visible()).catch(() => false));
    await ask('activate');
    check('a left click summons a hidden drawer', await until('the drawer back', visible).catch(() => false));
  });
} finally {
  host.stdin.end();
  try { process.kill(Number(bus[1])); } catch {}
}
