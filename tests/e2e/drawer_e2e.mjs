// The drawer window itself: the page loads under its policy, commands answer through
// the page, the height command re-places the window, a close request reaches the page
// as `dismiss`.
import { runTest, check, until, SEND_CLOSE } from './support.mjs';
import { execFileSync } from 'node:child_process';

await runTest({}, async (app) => {
  const page = await app.run(() => ({
    url: location.href,
    root: !!document.getElementById('root'),
    title: document.title,
    scripts: [...document.scripts].map((s) => s.type + ' ' + new URL(s.src).pathname),
  }));
  check('the page is served from the program', page.url === 'quillnest://app/index.html' && page.root, JSON.stringify(page));
  check('index.html as built', page.title === 'Quillnest' &&
        page.scripts.length === 1 && page.scripts[0].startsWith('module /assets/'), JSON.stringify(page.scripts));

  const inline = await app.call((done) => {
    document.addEventListener('securitypolicyviolation', (e) => done('refused ' + e.violatedDirective), { once: true });
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.head.appendChild(s);
    // An inline script runs as it is inserted; a refused one is reported by the event.
    if (window.__inlineRan) done('ran');
  });
  check('an inline script is refused by the policy', inline.startsWith('refused script-src'), inline);

  const snapshot = await app.invoke('snapshot', { root: '/nowhere', force: false });
  check('a command answers through the page',
        snapshot.err === 'Open a notes folder first.' || snapshot.err === '尚未開啟資料夾', JSON.stringify(snapshot));
  const missing = await app.invoke('nope', {});
  check('an unknown command is refused', missing.err === 'Command nope not found', JSON.stringify(missing));
  const acl = await app.invoke('plugin:window|close', {});
  check('other built-ins are refused', acl.err === 'Command plugin:window|close not allowed by ACL', JSON.stringify(acl));

  const before = await app.browser.getWindowRect();
  const height = await app.invoke('height', { value: 50 });
  const after = await until('the window to be re-placed', async () => {
    const r = await app.browser.getWindowRect();
    return r.height !== before.height ? r : null;
  });
  const screen = await app.run(() => ({ w: screen.width, h: screen.height }));
  check('height re-places the drawer', height.ok === null && after.height === Math.round(screen.h * 0.5) &&
        after.width === screen.w - 16 && after.x === 8 && after.y === screen.h - 5 - after.height,
        `${JSON.stringify(before)} -> ${JSON.stringify(after)} on ${JSON.stringify(screen)}`);

  const file = await app.screenshot('drawer');
  check('a screenshot is saved', !!file, file);

  // The page answers a close request by sliding the drawer out and hiding it.
  await app.call((done) => {
    window.__dismissed = 0;
    window.__QUILLNEST__.listen('dismiss', () => { window.__dismissed++; }).then(() => done(true));
  });
  execFileSync(SEND_CLOSE, ['Quillnest']);
  const dismissed = await until('dismiss', () => app.run(() => window.__dismissed)).catch(() => 0);
  check('a close request reaches the page as dismiss', dismissed === 1, `${dismissed}`);
});
