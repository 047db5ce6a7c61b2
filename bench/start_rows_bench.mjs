// The start of the desktop program in the real web view (quillnest-e2e through
// WebKitWebDriver), on a small folder and on the corpus, starts interleaved (small, corpus,
// small, ...) after one start on each that brings its index up to date:
//   the time from process start to each step of the page's start, read from its
//   performance marks (first call, open_root sent, its answer's first part, the answer
//   rebuilt, the snapshot held by the store, the folder adopted, the desk painted);
//   5 s after the desk is painted, the PSS of each of the program's processes, and the
//   web process's PSS by kind of mapping.
// Usage: node start_rows_bench.mjs SMALL_FOLDER CORPUS  (APP, SEND_CLOSE, OUT, DISPLAY from
// the environment; BENCH_START_RUNS starts on each, default 5). Prints one line per start:
// "start FOLDER MARK=MS ... pss_main=MIB pss_web=MIB ...".
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, until, sleep, CONFIG_NAME } from '../tests/e2e/support.mjs';
import { program_pids } from './program_memory.mjs';

const [small, corpus] = process.argv.slice(2);
const runs = Number(process.env.BENCH_START_RUNS || 5);
const marks = ['first-call', 'open-root-call', 'carry-first-part', 'open-root-answer', 'snapshot-held', 'folder-adopted', 'desk-painted'];

function start_epoch_ms(ticks) {
  const btime = Number(/btime (\d+)/.exec(readFileSync('/proc/stat', 'utf8'))[1]);
  return btime * 1000 + (ticks * 1000) / 100;
}

function home_for(folder) {
  const home = mkdtempSync(join(tmpdir(), 'qn-start-bench-'));
  const config = join(home, '.config', CONFIG_NAME);
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'root.txt'), folder);
  return home;
}

// PSS in MiB of one process, whole and by kind of mapping.
function smaps(pid) {
  const kinds = {};
  let kind = 'anon';
  let text = '';
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return { total: 0, kinds };
  }
  let total = 0;
  for (const line of text.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const name = head[1];
      kind = name === '' ? 'anon' : name.startsWith('[') ? name : name.includes('.so') ? 'libraries' : name.startsWith('/memfd:') ? 'memfd' : 'files';
      continue;
    }
    const pss = /^Pss:\s+(\d+)/.exec(line);
    if (pss) {
      kinds[kind] = (kinds[kind] ?? 0) + Number(pss[1]) / 1024;
      total += Number(pss[1]) / 1024;
    }
  }
  return { total, kinds };
}

function role(pid) {
  const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
  if (cmd.includes('WebKitWebProcess')) return 'web';
  if (cmd.includes('WebKitNetworkProcess')) return 'network';
  return 'other';
}

async function one_start(folder, home, what = 'start') {
  const app = await startApp({ home, env: { HOME: home, XDG_CONFIG_HOME: join(home, '.config') } });
  try {
    const seen = await until('the desk painted', () =>
      app.run((names) => {
        if (performance.getEntriesByName('quillnest:desk-painted').length === 0) return null;
        const at = {};
        for (const name of names) {
          const entry = performance.getEntriesByName(`quillnest:${name}`)[0];
          if (entry) at[name] = entry.startTime;
        }
        return { origin: performance.timeOrigin, at };
      }, marks), 120000, 20);
    const { app: proc } = program_pids();
    const started = start_epoch_ms(proc.start);
    const line = [`${what} ${folder === small ? 'small' : 'corpus'}`];
    for (const name of marks) if (name in seen.at) line.push(`${name}=${(seen.origin + seen.at[name] - started).toFixed(1)}`);
    await sleep(5000);
    const { app: main, all } = program_pids();
    let sum = 0;
    for (const pid of all) {
      const { total, kinds } = smaps(pid);
      sum += total;
      const name = pid === main.pid ? 'main' : role(pid);
      line.push(`pss_${name}=${total.toFixed(1)}`);
      if (name === 'web' || name === 'main')
        for (const [kind, mib] of Object.entries(kinds)) if (mib >= 1) line.push(`${name}_${kind.replace(/[^a-z]/gi, '')}=${mib.toFixed(1)}`);
    }
    line.push(`pss_all=${sum.toFixed(1)}`);
    console.log(line.join(' '));
  } finally {
    const pid = program_pids().app?.pid;
    await app.close();
    // The next start is measured alone: this program's processes end first.
    if (pid) await until('the program to end', () => !existsSync(`/proc/${pid}`), 20000);
  }
}

const homes = new Map([[small, home_for(small)], [corpus, home_for(corpus)]]);
try {
  // The first start on each folder indexes it; the measured ones open it as a person does every day.
  for (const [folder, home] of homes) await one_start(folder, home, 'indexing');
  for (let i = 0; i < runs; i++) for (const [folder, home] of homes) await one_start(folder, home);
} finally {
  for (const home of homes.values()) rmSync(home, { recursive: true, force: true });
}
