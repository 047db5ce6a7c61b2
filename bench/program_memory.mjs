// What the running program holds: its processes and their proportional set size.
import { readdirSync, readFileSync } from 'node:fs';
import { APP } from '../tests/e2e/support.mjs';

// The processes of the program: the one numbered `pid` (by default the newest one
// running APP), and its descendants.
export function program_pids(pid = 0) {
  const stats = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0')[0];
      stats.push({ pid: Number(name), parent: Number(fields[1]), start: Number(fields[19]), cmd });
    } catch {
      // Gone meanwhile.
    }
  }
  const app = pid ? stats.find((s) => s.pid === pid) : stats.filter((s) => s.cmd === APP).sort((a, b) => b.start - a.start)[0];
  if (!app) return { app: null, all: [] };
  const all = new Set([app.pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const s of stats) if (all.has(s.parent) && !all.has(s.pid)) all.add(s.pid), (grew = true);
  }
  return { app, all: [...all] };
}

export function pss_mib(pids) {
  let kib = 0;
  for (const pid of pids) {
    try {
      kib += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
    } catch {
      // Gone meanwhile.
    }
  }
  return kib / 1024;
}

// What the processes hold for themselves alone (Private_Clean + Private_Dirty): unlike PSS,
// it does not fall when other programs map the same libraries.
export function private_mib(pids) {
  let kib = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      for (const m of rollup.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+)/gm)) kib += Number(m[1]);
    } catch {
      // Gone meanwhile.
    }
  }
  return kib / 1024;
}

// A process's start in epoch milliseconds from its start in clock ticks after boot (its
// stat's field 22). The boot time is read with the uptime's hundredths: /proc/stat's
// btime drops the fraction of a second, which every start figure would gain.
export function start_epoch_ms(ticks) {
  const uptime_s = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - uptime_s * 1000 + (ticks * 1000) / 100;
}
