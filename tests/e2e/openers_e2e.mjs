// The desktop's opener off the main thread: while a mail program takes 5 s to take the
// feedback report's link, a command is answered and the global shortcut toggles the
// drawer; the answer itself waits for the opener. Without xdg-open the user is told what
// to install. A byte payload is refused by the command's decoding rule.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, runTest, until, sleep } from './support.mjs';

const tools = mkdtempSync(join(tmpdir(), 'qn-opener-'));
const opened = join(tools, 'opened.txt');
writeFileSync(join(tools, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\nsleep 5\n`);
chmodSync(join(tools, 'xdg-open'), 0o755);
const xdo = (...args) => execFileSync('xdotool', args).toString().trim();
const request = { topic: 'shortcut', frequency: 'always', diagnostics: false };

await runTest({ env: { PATH: `${tools}:${process.env.PATH}` } }, async (app) => {
  await until('the drawer at start', () => xdo('search', '--onlyvisible', '--name', '^Quillnest$'));
  await app.call((done) => {
    window.__toggled = null;
    const mark = () => (window.__toggled = window.__toggled || Date.now());
    Promise.all(['summon', 'toggle-visible'].map((event) => window.__QUILLNEST__.listen(event, mark))).then(() => done(true));
  });

  const composing = app.call((request, done) => {
    const q = window.__QUILLNEST__;
    q.invoke('preview_report', { request }).then((text) => {
      const started = Date.now();
      const answered = q.invoke('compose_report', { request, confirmed: text }).then(() => 'ok', (e) => ({ err: e }));
      setTimeout(() => {
        const asked = performance.now();
        q.invoke('maintenance_status').then(() => {
          const statusMs = performance.now() - asked;
          const status = Date.now();
          answered.then((answer) => done({ answer, statusMs, status, started, ended: Date.now() }));
        });
      }, 300);
    });
  }, request);
  await until('the opener to start', () => existsSync(opened));
  xdo('key', 'super+alt+shift+Up');
  const result = await composing;
  const toggled = await app.run(() => window.__toggled);
  check('the report is handed to the opener as a mailto: link', readFileSync(opened, 'utf8').startsWith('mailto:'), readFileSync(opened, 'utf8'));
  // A main thread held by the opener would answer only after it ends, with the compose.
  check('a command is answered while the opener runs', result.status < result.ended && result.ended - result.status >= 1000,
        `in ${Math.round(result.statusMs)} ms, ${result.ended - result.status} ms before the compose's answer`);
  check('the shortcut toggles the drawer while the opener runs', toggled !== null && toggled < result.ended,
        `${toggled === null ? 'never' : toggled - result.started} ms after the compose began; answered after ${result.ended - result.started} ms`);
  check('the compose is answered once the opener ends', result.answer === 'ok' && result.ended - result.started >= 4500,
        `${JSON.stringify(result.answer)} after ${result.ended - result.started} ms`);

  const bytes = await app.call((done) => {
    window.__QUILLNEST__.invoke('login', new Uint8Array([1, 2])).then((v) => done({ ok: v }), (e) => done({ err: e }));
  });
  check('a byte payload is refused by the decoding rule', bytes.err ===
        'invalid args `enable` for command `login`: command login expected a value for key enable but the IPC call used a bytes payload',
        JSON.stringify(bytes));
});

// No xdg-open on PATH.
rmSync(join(tools, 'xdg-open'));
await runTest({ notes: { 'a.md': 'a\n' }, env: { PATH: tools } }, async (app) => {
  const root = (await app.invoke('open_root', { mode: 'last' })).ok?.root;
  for (const [language, text] of [['en', 'Couldn’t find xdg-open, which opens links and folders. Install xdg-utils.'],
                                  ['zh-Hant', '找不到開啟連結與資料夾的 xdg-open，請安裝 xdg-utils。']]) {
    await app.invoke('set_language', { language });
    const revealed = await app.invoke('reveal', { root, path: 'a.md' });
    check(`reveal without an opener names what to install (${language})`, revealed.err === text, JSON.stringify(revealed));
  }
  const guide = await app.invoke('update_guide');
  check('the update guide fails with its key', guide.err === 'guide', JSON.stringify(guide));
});
rmSync(tools, { recursive: true, force: true });
