// One program per configuration folder without a session bus: a second start ends at
// once and the first one summons its drawer. The page interface and its key are in the
// page itself only, not in another document of the scheme.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runTest, check, until, programPid, APP, CONFIG_NAME } from './support.mjs';

// Starts the program with `env`; answers its exit code (or why it did not end) and stderr.
function start(env, ms = 15000) {
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(APP, [], { env: { ...env, LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' },
                                   stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const guard = setTimeout(() => { child.kill('SIGKILL'); resolve({ code: `still running after ${ms} ms`, stderr }); }, ms);
    child.on('exit', (code) => { clearTimeout(guard); resolve({ code, stderr, ms: Date.now() - started }); });
  });
}

await runTest({}, async (app) => {
  await app.call((done) => {
    window.__summons = 0;
    window.__QUILLNEST__.listen('summon', () => { window.__summons++; }).then(() => done(true));
  });

  // A bus that cannot be reached (without an address GLib would start one on the display).
  const env = { ...process.env, HOME: app.home, XDG_CONFIG_HOME: join(app.home, '.config'), NO_AT_BRIDGE: '1',
                DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' };
  const started = Date.now();
  const second = spawn(APP, [], { env, stdio: 'ignore' });
  const code = await new Promise((resolve) => {
    const guard = setTimeout(() => { second.kill('SIGKILL'); resolve('still running after 15 s'); }, 15000);
    second.on('exit', (c) => { clearTimeout(guard); resolve(c); });
  });
  check('a second start ends with status 0', code === 0, `${code} after ${Date.now() - started} ms`);
  const summons = await until('the summon', () => app.run(() => window.__summons)).catch(() => 0);
  check('the first program summons its drawer', summons === 1, `${summons}`);

  await app.browser.url('quillnest://app/mark.svg');
  const other = await until('the image document', () =>
    app.run(() => (location.href.endsWith('/mark.svg') ? { api: typeof window.__QUILLNEST__, dispatch: typeof window.__QUILLNEST_DISPATCH__ } : null)));
  check('another document of the scheme has no page interface', other.api === 'undefined' && other.dispatch === 'undefined',
        JSON.stringify(other));
  const refused = await app.call((done) => {
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillnest;
    if (!channel) return done('no channel');
    channel.postMessage({ key: 'guess', cmd: 'snapshot', args: {} }).then((r) => done(r), (e) => done(String(e)));
  });
  check('a call from it is refused', refused === 'no channel' || (refused && refused.ok === false), JSON.stringify(refused));

  await app.browser.url('quillnest://app/index.html');
  const back = await until('the page again', () => app.run(() => !!window.__QUILLNEST__ && document.readyState === 'complete'));
  check('the page itself has it again', back === true);

  // A first program that cannot answer (stopped): the second start says so and fails,
  // without waiting for the bus's timeout.
  await app.call((done) => {
    window.__summons = 0;
    window.__QUILLNEST__.listen('summon', () => { window.__summons++; }).then(() => done(true));
  });
  const first = programPid(app.driverPid);
  process.kill(first, 'SIGSTOP');
  let stopped;
  try {
    stopped = await start(env);
  } finally {
    process.kill(first, 'SIGCONT');
  }
  check('a second start beside a stopped program fails within seconds',
        typeof stopped.code === 'number' && stopped.code !== 0 && stopped.ms < 10000, JSON.stringify(stopped));
  check('and says why on stderr', /does not answer/.test(stopped.stderr), stopped.stderr);
  const resumed = await until('the summon once it runs again', () => app.run(() => window.__summons >= 1 || null))
    .catch(() => false);
  check('the first program reopens once it runs again', resumed === true);

  // A folder where the lock file should be: refused, with the path named.
  const elsewhere = mkdtempSync(join(tmpdir(), 'qn-lock-'));
  try {
    const lock = join(elsewhere, CONFIG_NAME, 'instance.lock');
    mkdirSync(lock, { recursive: true });
    const refused = await start({ ...env, HOME: elsewhere, XDG_CONFIG_HOME: elsewhere });
    check('a lock that is a folder stops the start', typeof refused.code === 'number' && refused.code !== 0,
          JSON.stringify(refused));
    check('with a message naming it', refused.stderr.includes('not a regular file') && refused.stderr.includes(lock),
          refused.stderr);
  } finally {
    rmSync(elsewhere, { recursive: true, force: true });
  }
});
