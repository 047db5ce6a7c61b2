// The refresh path in the real web view: the snapshot answers that reach the page are the
// very values quillnest-bridge answers for the same folder (deep equality, keys in order),
// whether they come whole in parts, as the kept value, or as a difference to it; and a
// note changed, deleted or added outside reaches the page's store with one refresh, as the
// capture field's note suggestions show.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, realpathSync, rmSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { APP, check, runTest, sleep, until } from './support.mjs';

const BRIDGE = join(dirname(APP), 'quillnest-bridge');
const KEY = { Escape: '\uE00C', Backspace: '\uE003' };

// Enough notes that the first answer goes in several parts; texts with what JSON escapes,
// text beyond ASCII and beyond the Basic Multilingual Plane, and markup that must stay text.
const notes = {};
const filler = 'Ünïcödé 漢字かな 😀 "quoted" back\\slash tab\there \u0001 </script><b>bold</b> __proto__ '.repeat(12);
for (let i = 0; i < 300; i++) notes[`Notes/Topic ${String(i).padStart(3, '0')}.md`] = `# Topic ${i}\n\n${filler}\r\n#tag${i % 7} [[Topic ${i + 1}]]\n`;
notes['Notes/Walnut harbour.md'] = '# Walnut harbour\n\nto be deleted\n';
notes['Daily/2026-01-02.md'] = '- 09:00:00 apple orchard visit\n- 10:00:00 second entry\n';
// Daily notes are answered with their whole text: these make the answer about 1 MB.
for (let d = 10; d < 22; d++) notes[`Daily/2026-01-${d}.md`] = `- 08:00:00 ${filler}\n`.repeat(60);

// The harness's answer for the folder, from a configuration of its own.
function bridgeSnapshot(folder) {
  const config = mkdtempSync(join(tmpdir(), 'qn-bridge-'));
  try {
    const input = `${JSON.stringify({ id: 1, harness: 'dialog', answer: folder })}\n${JSON.stringify({ id: 2, cmd: 'open_root', args: { mode: 'choose' } })}\n`;
    const out = spawnSync(BRIDGE, [], { input, env: { ...process.env, XDG_CONFIG_HOME: config }, maxBuffer: 1 << 28 });
    const line = out.stdout.toString().split('\n').find((l) => l.startsWith('{"id":2,'));
    return JSON.parse(line).ok;
  } finally {
    rmSync(config, { recursive: true, force: true });
  }
}

async function type(browser, text) {
  const actions = [];
  for (const key of text) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'pause', duration: 12 });
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

const capture = '.quick-editor .cm-content';

// The note suggestions the capture field lists for `query`; the field is emptied after.
async function suggestions(app, query, ms = 3000) {
  await app.browser.$(capture).click();
  await type(app.browser, query);
  const rows = await until('suggestions', () =>
    app.run(() => [...document.querySelectorAll('#quick-history-list [role=option]')].map((row) => row.textContent)),
    ms).catch(() => []);
  // Escape closes the popup; without one it would put the drawer away.
  await type(app.browser, (rows.length ? KEY.Escape : '') + KEY.Backspace.repeat(query.length));
  await until('the field emptied', () => app.run((s) => !!document.querySelector(s + ' .cm-placeholder'), capture), 3000);
  return rows;
}

// Invokes `cmd` in the page and compares the value it answers there with `reference`,
// key order included; also says whether it is the very value `previous` named.
const compared = (app, cmd, args, reference) =>
  app.call((cmd, args, text, done) => {
    window.__QUILLNEST__.invoke(cmd, args).then(
      (value) => {
        const same = JSON.stringify(value) === JSON.stringify(JSON.parse(text));
        const identical = window.__refreshPrevious === value;
        window.__refreshPrevious = value;
        done({ same, identical, docs: value && value.docs && value.docs.length });
      },
      (e) => done({ err: String(e) }),
    );
  }, cmd, args, JSON.stringify(reference));

await runTest({ notes }, async (app) => {
  const { browser } = app;
  const root = realpathSync(app.notes);
  await until('the capture field', () => app.run((s) => !!document.querySelector(s), capture), 20000);
  await app.run(() => localStorage.setItem('autoLink', 'true'));
  await browser.refresh();
  await until('the capture field again', () => app.run((s) => !!document.querySelector(s), capture), 20000);
  await sleep(1000);

  const first = bridgeSnapshot(root);
  check('the fixture answer is large enough to come in parts', JSON.stringify(first).length > 800 * 1024);
  const answered = await compared(app, 'snapshot', { root, force: false }, first);
  check('snapshot reaches the page as the harness answers it', answered.same, JSON.stringify(answered));
  const reopened = await compared(app, 'open_root', { mode: 'last' }, first);
  check('open_root too', reopened.same, JSON.stringify(reopened));
  const again = await compared(app, 'snapshot', { root, force: false }, first);
  check('an unchanged answer is the value the page already holds', again.same && again.identical, JSON.stringify(again));
  const forced = await compared(app, 'snapshot', { root, force: true }, first);
  check('a forced snapshot is unchanged too', forced.same, JSON.stringify(forced));

  // Outside changes: an entry edited, a note deleted, a note added.
  check('before: the entry is suggested', (await suggestions(app, 'apple orch')).some((r) => r.includes('apple orchard')));
  check('before: the note to delete is suggested', (await suggestions(app, 'Walnut harb')).some((r) => r.includes('Walnut harbour')));
  app.writeNote('Daily/2026-01-02.md', '- 09:00:00 banana grove visit\n- 10:00:00 second entry\n');
  unlinkSync(join(root, 'Notes/Walnut harbour.md'));
  app.writeNote('Notes/Quince meadow.md', '# Quince meadow\n\nnew here\n');
  // The watcher's event makes the store refresh once, after its pause.
  await sleep(2500);
  const rows = {
    changed: await suggestions(app, 'banana gro'),
    old: await suggestions(app, 'apple orch'),
    deleted: await suggestions(app, 'Walnut harb'),
    // Under load the suggester's rebuild in idle slices may take a while to reach a new note.
    added: await suggestions(app, 'Quince mead', 10000),
  };
  check('the changed entry reached the store', rows.changed.some((r) => r.includes('banana grove')) && !rows.old.some((r) => r.includes('apple orchard')), JSON.stringify(rows));
  check('the deleted note left the store', !rows.deleted.some((r) => r.includes('Walnut harbour')), JSON.stringify(rows.deleted));
  check('the new note reached the store', rows.added.some((r) => r.includes('Quince meadow')), JSON.stringify(rows.added));

  const second = bridgeSnapshot(root);
  check('the harness answers the changes', JSON.stringify(second) !== JSON.stringify(first) && second.docs.length === first.docs.length);
  const changed = await compared(app, 'snapshot', { root, force: false }, second);
  check('the changed answer reaches the page as the harness answers it', changed.same && !changed.identical, JSON.stringify(changed));

  // A reloaded page holds nothing: its first answer comes whole again.
  await browser.refresh();
  await until('the capture field after the reload', () => app.run((s) => !!document.querySelector(s), capture), 20000);
  const reloaded = await compared(app, 'snapshot', { root, force: false }, second);
  check('after a reload the answer is the same again', reloaded.same, JSON.stringify(reloaded));
  await app.screenshot('refresh');
});
