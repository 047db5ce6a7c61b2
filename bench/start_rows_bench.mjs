// One start of the desktop program in the real web view (quillnest-e2e through
// WebKitWebDriver) on a notes folder remembered in HOME:
//   the time from process start to each step of the page's start, read from its
//   performance marks (first call, open_root sent, its answer's first part, the answer
//   rebuilt, the snapshot held by the store, the folder adopted, the desk painted);
//   5 s after the desk is painted, the PSS of each of the program's processes, and the
//   main and web processes' PSS by kind of mapping.
// Usage: node start_rows_bench.mjs FOLDER HOME LABEL  (APP, SEND_CLOSE, OUT, DISPLAY from
// the environment). Prints one line: "LABEL MARK=MS ... pss_main=MIB pss_web=MIB ...".
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { programPid, startApp, until, sleep, CONFIG_NAME } from '../tests/e2e/support.mjs';
import { program_pids, start_epoch_ms } from './program_memory.mjs';

const [folder, home, label] = process.argv.slice(2);
const marks = ['first-call', 'open-root-call', 'carry-first-part', 'open-root-answer', 'snapshot-held', 'folder-adopted', 'desk-painted'];

// The remembered folder, in a home kept between starts (and so the folder's index).
function prepare_home() {
  const config = join(home, '.config', CONFIG_NAME);
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'root.txt'), folder);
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

async function one_start() {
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
      }, marks), 300000, 20);
    // The program this driver started: other programs of the same build may be running.
    const pid = programPid(app.driverPid);
    const { app: proc } = program_pids(pid);
    const started = start_epoch_ms(proc.start);
    const line = [label];
    for (const name of marks) if (name in seen.at) line.push(`${name}=${(seen.origin + seen.at[name] - started).toFixed(1)}`);
    await sleep(5000);
    const { app: main, all } = program_pids(pid);
    let sum = 0;
    for (const each of all) {
      const { total, kinds } = smaps(each);
      sum += total;
      const name = each === main.pid ? 'main' : role(each);
      line.push(`pss_${name}=${total.toFixed(1)}`);
      if (name === 'web' || name === 'main')
        for (const [kind, mib] of Object.entries(kinds)) if (mib >= 1) line.push(`${name}_${kind.replace(/[^a-z]/gi, '')}=${mib.toFixed(1)}`);
    }
    line.push(`pss_all=${sum.toFixed(1)}`);
    console.log(line.join(' '));
  } finally {
    const pid = programPid(app.driverPid);
    await app.close();
    // The next start is measured alone: this program's processes end first.
    if (pid) await until('the program to end', () => !existsSync(`/proc/${pid}`), 20000);
  }
}

prepare_home();
await one_start();
