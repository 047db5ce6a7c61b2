// The refresh path in the real web view: the snapshot answers that reach the page are the
// very values quillnest-bridge answers for the same folder (deep equality, keys in order),
// whether they come whole in parts, as the kept value, or as a difference to it; and a
// note changed, deleted or added outside reaches the page's store with one refresh, as the
// capture field's note suggestions show.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, realpathSync, rmSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { APP, check, runTest, until } from './support.mjs';

const BRIDGE = join(dirname(APP), 'quillnest-bridge');
const KEY = { Backspace: '\uE003' };

// Enough notes that the first answer goes in several parts; texts with what JSON escapes,
// text beyond ASCII and beyond the Basic Multilingual Plane, and markup that must stay text.
const notes = {};
const filler = 'Ünïcödé 漢字かな 😀 "quoted" back\\slash tab\there \u0001 </script><b>bold</b> __proto__ '.repeat(12);
for (let i = 0; i < 300; i++) notes[`Notes/Topic ${String(i).padStart(3, '0')}.md`] = `# Topic ${i}\n\n${filler}\r\n#tag${i % 7} [[Topic ${i + 1}]]\n`;
// Each query below also matches a note or entry that stays, so that every query has a
// list to wait for, with or without the one that changes.
notes['Notes/Walnut harbour.md'] = '# Walnut harbour\n\nto be deleted\n';
notes['Notes/Walnut harbour map.md'] = '# Walnut harbour map\n\nstays\n';
notes['Notes/Quince orchard.md'] = '# Quince orchard\n\nstays\n';
notes['Daily/2026-01-02.md'] = '- 09:00:00 apple orchard visit\n- 10:00:00 second entry\n';
notes['Daily/2026-01-03.md'] = '- 09:00:00 apple orchard map\n- 10:00:00 banana grove map\n';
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

const capture = '.quick-editor .cm-content';

// The note suggestions the capture field lists for `query`, once they are the list for the
// whole query (each row marks the query in its label) and `accept` takes them. The list is
// made as the query is typed, so a change that reaches the store later shows in the next
// list: the query is typed again until then. The field is emptied after each.
async function suggestions(app, query, accept = () => true, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    await app.browser.$(capture).click();
    await app.typeText(query);
    const rows = await until(`the suggestions for ${JSON.stringify(query)}`, () =>
      app.run((query) => {
        const rows = [...document.querySelectorAll('#quick-history-list [role=option]')];
        const whole = rows.every((row) => row.querySelector('.history-match')?.textContent.toLowerCase() === query.toLowerCase());
        return whole ? rows.map((row) => row.textContent) : [];
      }, query));
    // Backspace, not Escape: a list that closed by itself would leave Escape to put the
    // drawer away.
    await app.typeText(KEY.Backspace.repeat(query.length));
    await until('the field emptied', () => app.run((s) => !!document.querySelector(s + ' .cm-placeholder'), capture));
    if (accept(rows) || Date.now() >= end) return rows;
  }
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
  const has = (text) => (rows) => rows.some((row) => row.includes(text));
  check('before: the entry is suggested', has('apple orchard visit')(await suggestions(app, 'apple orch')));
  check('before: the note to delete is suggested', has('Notes/Walnut harbour.md')(await suggestions(app, 'Walnut harb')));
  app.writeNote('Daily/2026-01-02.md', '- 09:00:00 banana grove visit\n- 10:00:00 second entry\n');
  unlinkSync(join(root, 'Notes/Walnut harbour.md'));
  app.writeNote('Notes/Quince meadow.md', '# Quince meadow\n\nnew here\n');
  // The watcher's event makes the store refresh after its pause. The note added last is
  // in the store only from a refresh that read the other changes too.
  const started = Date.now();
  const rows = { added: await suggestions(app, 'Quince', has('Quince meadow'), 20000) };
  console.log(`note: the new note was suggested ${Date.now() - started} ms after the writes`);
  rows.changed = await suggestions(app, 'banana gro');
  rows.old = await suggestions(app, 'apple orch');
  rows.deleted = await suggestions(app, 'Walnut harb');
  check('the new note reached the store', has('Quince meadow')(rows.added), JSON.stringify(rows.added));
  check('the changed entry reached the store', has('banana grove visit')(rows.changed) && !has('apple orchard visit')(rows.old), JSON.stringify(rows));
  check('the deleted note left the store', !has('Notes/Walnut harbour.md')(rows.deleted), JSON.stringify(rows.deleted));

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
