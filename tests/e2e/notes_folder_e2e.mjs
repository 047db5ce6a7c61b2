// A remembered notes folder is opened at start, and a note saved through the page is on
// disk with the answered revision.
import { runTest, check, until } from './support.mjs';
import { createHash } from 'node:crypto';

await runTest({ notes: { 'hello.md': '# Hello\n\nfirst #tag\n' } }, async (app) => {
  // The page opens the folder itself at start; two scans of one index at once would race.
  await until('the page to open the folder', () => app.run(() => !!document.querySelector('.quick-editor')), 15000);
  const opened = await app.invoke('open_root', { mode: 'last' });
  const snapshot = opened.ok;
  check('the remembered folder opens', snapshot && snapshot.docs.some((d) => d.path === 'hello.md'), JSON.stringify(opened).slice(0, 300));

  const body = '# Hello\n\nsecond #tag\n';
  const rev = createHash('sha256').update('# Hello\n\nfirst #tag\n').digest('hex');
  const saved = await app.invoke('save', { root: snapshot.root, path: 'hello.md', body, rev });
  check('a save answers the new revision', saved.ok && saved.ok.rev === createHash('sha256').update(body).digest('hex'), JSON.stringify(saved));
  check('the file on disk holds what was saved', await until('the file', () => app.readNote('hello.md') === body));
});
