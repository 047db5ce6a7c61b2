// Drives the real program (its WebDriver-enabled build) through WebKitWebDriver: the page
// loads under its policy, commands answer through the page, the height command re-places
// the window, a close request reaches the page as `dismiss`; a screenshot is saved.
// Environment: APP (the program), SEND_CLOSE (the close-request tool), OUT (artifacts).
import { spawn, execFileSync } from 'node:child_process';
import { writeFileSync, mkdirSync } from 'node:fs';

const APP = process.env.APP;
const SEND_CLOSE = process.env.SEND_CLOSE;
const OUT = process.env.OUT || '.';
const PORT = 4400 + (process.pid % 500);
const BASE = `http://127.0.0.1:${PORT}`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function wd(method, path, body) {
  const r = await fetch(BASE + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const j = await r.json();
  if (!r.ok) throw new Error(`${method} ${path} -> ${r.status} ${JSON.stringify(j.value)}`);
  return j.value;
}

let passed = 0;
let failed = 0;
function check(name, ok, detail) {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${detail !== undefined ? ' :: ' + detail : ''}`);
}

async function until(what, probe, ms = 5000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

mkdirSync(OUT, { recursive: true });
const driver = spawn('WebKitWebDriver', [`--port=${PORT}`], { stdio: ['ignore', 'pipe', 'pipe'] });
let driverLog = '';
driver.stdout.on('data', (d) => (driverLog += d));
driver.stderr.on('data', (d) => (driverLog += d));

let session;
try {
  await until('the driver', async () => {
    try {
      return (await wd('GET', '/status')).ready;
    } catch {
      return false;
    }
  });
  const created = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: APP, args: [] } } },
  });
  session = `/session/${created.sessionId}`;
  const run = (script) => wd('POST', `${session}/execute/sync`, { script, args: [] });
  const call = (script) => wd('POST', `${session}/execute/async`, { script, args: [] });
  const invoke = (cmd, args) =>
    call(`const done = arguments[arguments.length - 1];
          window.__QUILLNEST__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})
            .then((v) => done({ ok: v }), (e) => done({ err: e }));`);

  await until('the page interface', () => run('return !!window.__QUILLNEST__ && document.readyState === "complete";'));
  const page = await run(`return { url: location.href, root: !!document.getElementById('root'),
                                   title: document.title,
                                   scripts: [...document.scripts].map((s) => s.type + ' ' + new URL(s.src).pathname) };`);
  check('the page is served from the program', page.url === 'quillnest://app/index.html' && page.root, JSON.stringify(page));
  check('index.html as built', page.title === 'Quillnest' &&
        page.scripts.length === 1 && page.scripts[0].startsWith('module /assets/'), JSON.stringify(page.scripts));

  const inline = await call(`const done = arguments[arguments.length - 1];
    document.addEventListener('securitypolicyviolation', (e) => done('refused ' + e.violatedDirective), { once: true });
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.head.appendChild(s);
    setTimeout(() => done(window.__inlineRan ? 'ran' : 'silent'), 1000);`);
  check('an inline script is refused by the policy', inline.startsWith('refused script-src'), inline);

  const snapshot = await invoke('snapshot', { root: '/nowhere', force: false });
  check('a command answers through the page', snapshot.err === '尚未開啟資料夾', JSON.stringify(snapshot));
  const missing = await invoke('nope', {});
  check('an unknown command is refused', missing.err === 'Command nope not found', JSON.stringify(missing));
  const acl = await invoke('plugin:window|close', {});
  check('other built-ins are refused', acl.err === 'Command plugin:window|close not allowed by ACL', JSON.stringify(acl));

  const before = await wd('GET', `${session}/window/rect`);
  const height = await invoke('height', { value: 50 });
  const after = await until('the window to be re-placed', async () => {
    const r = await wd('GET', `${session}/window/rect`);
    return r.height !== before.height ? r : null;
  });
  const screen = await run('return { w: screen.width, h: screen.height };');
  check('height re-places the drawer', height.ok === null && after.height === Math.round(screen.h * 0.5) &&
        after.width === screen.w - 16 && after.x === 8 && after.y === screen.h - 5 - after.height,
        `${JSON.stringify(before)} -> ${JSON.stringify(after)} on ${JSON.stringify(screen)}`);

  const png = await wd('GET', `${session}/screenshot`);
  writeFileSync(`${OUT}/drawer.png`, Buffer.from(png, 'base64'));
  check('a screenshot is saved', png.length > 100, `${OUT}/drawer.png`);

  // The page answers a close request by sliding the drawer out and hiding it.
  await call(`const done = arguments[arguments.length - 1];
    window.__dismissed = 0;
    window.__QUILLNEST__.listen('dismiss', () => { window.__dismissed++; }).then(() => done(true));`);
  execFileSync(SEND_CLOSE, ['Quillnest']);
  const dismissed = await until('dismiss', () => run('return window.__dismissed;')).catch(() => 0);
  const stillThere = await run('return document.visibilityState;');
  check('a close request reaches the page as dismiss', dismissed === 1, `${dismissed}, page ${stillThere}`);

} catch (e) {
  check('the run', false, e.message);
} finally {
  if (session) {
    try {
      await wd('DELETE', session);
    } catch (e) {
      console.log(`note: closing the session: ${e.message}`);
    }
  }
  driver.kill('SIGTERM');
  await sleep(200);
  writeFileSync(`${OUT}/webdriver.log`, driverLog);
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}
