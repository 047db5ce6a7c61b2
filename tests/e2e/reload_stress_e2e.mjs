// Reloads while large answers are being carried, and key actions beside refreshes, on a
// folder whose snapshot goes in several parts: the program stays up and the page it ends
// on still gets whole answers. A few seconds of what bench/engine_stress_bench.mjs runs
// for half an hour (STRESS_MS lengthens it).
import { alive, check, programPid, runTest } from './support.mjs';
import { stressEngine } from './engine_stress.mjs';

const count = 5000;
const notes = {};
for (let i = 0; i < count; i++)
  notes[`Notes/Group ${i % 30}/Note ${i}.md`] = `# Note ${i}\n\nA meeting note about plan ${i % 97} #tag${i % 50}\n`;

await runTest({ notes }, async (app) => {
  const ms = Number(process.env.STRESS_MS || 4000);
  const result = await stressEngine(app, { ms, minRounds: 8, root: app.notes, seed: Date.now() % 100000 });
  check('the program stays up through reloads and key actions', result.died === null, JSON.stringify(result));
  check('the run went through reloads and key runs', result.reloads >= 6 && result.keyRuns + result.keyRunsCut >= 2, JSON.stringify(result));
  const answer = await app.invoke('snapshot', { root: app.notes, force: false });
  check('the folder\'s snapshot is large enough to go in parts', JSON.stringify(answer.ok ?? '').length > 2 * 512 * 1024,
        JSON.stringify(answer.ok ?? '').length);
  check('the page it ends on gets the whole snapshot', answer.ok?.docs?.length === count,
        answer.err ?? answer.ok?.docs?.length);
  check('the program is still running', alive(programPid(app.driverPid)));
});
