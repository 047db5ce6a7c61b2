// engine_stress_bench: the long run of tests/e2e/engine_stress.mjs on a large folder.
// Starts the desktop program (its WebDriver build) on NOTES, stresses it until MINUTES
// (default 30) have passed, and starts it again whenever it ended by itself, counting
// those ends. CONFIG_FROM is a configuration folder that remembers NOTES with its index
// current, copied in at every start. APP is a wrapper that appends the program's exit status to STATUS_FILE.
// Prints "name value" lines.
import { existsSync, readFileSync } from 'node:fs';
import { alive, programPid, startApp } from '../tests/e2e/support.mjs';
import { stressEngine, webProcessOf } from '../tests/e2e/engine_stress.mjs';

const NOTES = process.env.NOTES;
const MINUTES = Number(process.env.MINUTES || 30);
const STATUS_FILE = process.env.STATUS_FILE;
const CONFIG_FROM = process.env.CONFIG_FROM;

const end = Date.now() + MINUTES * 60000;
const totals = { rounds: 0, reloads: 0, keyRuns: 0, keyRunsCut: 0, starts: 0, crashes: 0 };
const ends = [];
let seed = 1;

// The web process's resident size and memory mappings, sampled while the run goes: its
// mappings are bounded by vm.max_map_count, and the engine aborts when it reaches that.
const peak = { rssKiB: 0, maps: 0 };
let program = 0;
const sampler = setInterval(() => {
  const web = program && webProcessOf(program);
  if (!web) return;
  try {
    const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${web}/status`, 'utf8'))?.[1] ?? 0);
    const maps = readFileSync(`/proc/${web}/maps`, 'utf8').split('\n').length - 1;
    peak.rssKiB = Math.max(peak.rssKiB, rss);
    peak.maps = Math.max(peak.maps, maps);
  } catch {
    // gone meanwhile
  }
}, 2000);
while (Date.now() < end) {
  let app;
  program = 0;
  try {
    app = await startApp({ configFrom: CONFIG_FROM });
    program = programPid(app.driverPid);
    totals.starts++;
    const result = await stressEngine(app, { ms: end - Date.now(), root: NOTES, seed: seed++ });
    totals.rounds += result.rounds;
    totals.reloads += result.reloads;
    totals.keyRuns += result.keyRuns;
    totals.keyRunsCut += result.keyRunsCut;
    if (result.died) {
      totals.crashes++;
      ends.push(`${new Date().toISOString()} ${result.died}`);
    }
  } catch (e) {
    ends.push(`${new Date().toISOString()} error: ${e.message.split('\n')[0]}`);
  } finally {
    if (app) await app.close();
    // A program whose page died does not end with its session.
    if (program && alive(program)) process.kill(program, 'SIGTERM');
  }
}
clearInterval(sampler);
for (const [k, v] of Object.entries(totals)) console.log(`${k} ${v}`);
// No sample: no figure, rather than a zero that would pass.
console.log(`web_peak_rss_mib ${peak.rssKiB ? Math.round(peak.rssKiB / 1024) : 'nan'}`);
console.log(`web_peak_maps ${peak.maps || 'nan'}`);
console.log(`map_limit ${readFileSync('/proc/sys/vm/max_map_count', 'utf8').trim()}`);
console.log(`minutes ${MINUTES}`);
const statuses = STATUS_FILE && existsSync(STATUS_FILE) ? readFileSync(STATUS_FILE, 'utf8').trim().split('\n') : [];
console.log(`exit_statuses ${statuses.join(',') || 'none'}`);
for (const line of ends) console.log(`end ${line}`);
// The driver's pipes may hold the event loop open after the last session.
process.exit(0);
