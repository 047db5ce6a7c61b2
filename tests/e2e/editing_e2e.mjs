// Capture and editing in the real web view: an entry typed into the capture field with a
// tag and a "[[" link, completions accepted, Enter appending it to today's daily note; a
// note opened, edited and saved after the pause; the same note changed from outside
// while it has unsaved text, the conflict bar and its copy. Screenshots of the capture
// bar with its suggestions and of the note editor go to build/e2e/.
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { check, runTest, until } from './support.mjs';

const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
const DAILY = `Daily/${today}.md`;

const KEY = { Enter: '\uE007', Tab: '\uE004', Escape: '\uE00C', Ctrl: '\uE009', Shift: '\uE008', End: '\uE010', Left: '\uE012', Backspace: '\uE003' };

async function chord(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

// The editor's text, without its placeholder.
const text_of = (app, selector) =>
  app.run((s) => {
    const content = document.querySelector(s);
    if (!content) return null;
    if (content.querySelector('.cm-placeholder')) return '';
    return [...content.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n');
  }, selector);

const notes = {
  'Notes/Project plan.md': '# Project plan\n\nSteps\n',
  'Notes/Project budget.md': 'numbers\n',
  'Notes/Groceries.md': 'milk\n',
  [DAILY]: '- 09:00:00 first thought #work\n',
  '.quillnest/settings.json': '{"registeredTags":["work","home"]}',
};

// The pause after the last key before an open note is written.
const WRITE_PAUSE_MS = 390;

await runTest({ notes }, async (app) => {
  const { browser } = app;
  const capture = '.quick-editor .cm-content';
  await until('the capture field', () => app.run((s) => !!document.querySelector(s), capture), 15000);
  // Note suggestions and the language are preferences; the page reads them when it loads.
  await app.run(() => {
    localStorage.setItem('autoLink', 'true');
    localStorage.setItem('language', '"en"');
  });
  await browser.refresh();
  await until('the capture field again', () => app.run((s) => !!document.querySelector(s), capture), 15000);
  check('the capture field has the focus', await until('focus', () => app.run((s) => document.activeElement === document.querySelector(s), capture)));

  // Note suggestions for the first line.
  await app.typeText('Proj');
  const rows = await until('suggestions', () =>
    app.run(() => [...document.querySelectorAll('#quick-history-list [role=option]')].map((row) => row.textContent)).then((r) => r.length > 0 && r),
  );
  check('the suggestion popup lists the matching notes', rows.some((row) => row.includes('Project plan')), JSON.stringify(rows));
  // The list's effect marks the field after the frame that draws it.
  const controls = () => app.run((s) => document.querySelector(s).getAttribute('aria-controls'), capture);
  const pointed = await until('the field to point to the list', controls, { accept: (id) => id === 'quick-history-list' }).catch(controls);
  check('the capture field points to the list', pointed === 'quick-history-list', pointed);
  await app.screenshot('capture-suggestions');
  await app.typeText(KEY.Escape);
  check('Escape closes the popup', await until('closed', () => app.run(() => !document.querySelector('.history-popup'))));
  for (let i = 0; i < 4; i++) await app.typeText(KEY.Backspace);

  // A tag and a link, each from its completion list, then Enter.
  await app.typeText('Buy milk #wo');
  await until('tag options', () => app.run(() => !!document.querySelector('.cm-tooltip-autocomplete li.tag-option')));
  await app.typeText(KEY.Tab);
  await app.typeText('for [[Project p');
  // The list for the whole name typed, before Enter takes its first option.
  const linkOptions = () => app.run(() => [...document.querySelectorAll('.cm-tooltip-autocomplete li')].map((li) => li.textContent));
  const options = await until('the link options for "Project p"', linkOptions, { accept: (o) => o.length > 0 && o.every((label) => label.startsWith('Project p')) })
    .catch(linkOptions);
  check('"[[" lists the notes', options.some((o) => o.startsWith('Project plan')), JSON.stringify(options));
  await app.typeText(KEY.Enter);
  const typed = await until('the link accepted', () => text_of(app, capture), { accept: (t) => t?.endsWith(']]') }).catch((e) => e.message);
  check('accepting the link writes its name and "]]"', typed === 'Buy milk #work for [[Project plan]]', typed);
  await app.typeText(KEY.Enter);
  const daily = await until('the entry on disk', () => {
    const text = app.readNote(DAILY);
    return text.includes('Buy milk') && text;
  });
  check('Enter appends the entry to today’s daily note', /\n- \d\d:\d\d:\d\d Buy milk #work for \[\[Project plan\]\]\n$/.test(daily), JSON.stringify(daily));
  check('the capture field is empty again', await until('empty', async () => (await text_of(app, capture)) === ''));

  // Open the note through its link and edit it.
  await app.typeText('[[Project plan]]');
  await chord(browser, KEY.Ctrl, KEY.Shift, KEY.Enter);
  const editor = '.note-editor .cm-content';
  await until('the note editor', () => app.run((s) => document.activeElement === document.querySelector(s), editor), 8000);
  await chord(browser, KEY.Ctrl, KEY.End);
  // The page's clock at the last key: the write may come no sooner than the pause after it.
  await app.run(() => document.addEventListener('keydown', () => (window.__lastKeyAt = Date.now()), true));
  await app.typeText('More text');
  const saved = await until('the save', () => app.readNote('Notes/Project plan.md').includes('More text') && app.readNote('Notes/Project plan.md'));
  check('the note is saved after the pause', saved === '# Project plan\n\nSteps\nMore text', JSON.stringify(saved));
  // A file's time steps by the kernel's tick, some milliseconds.
  const waited = statSync(join(app.notes, 'Notes/Project plan.md')).mtimeMs - (await app.run(() => window.__lastKeyAt));
  check('nothing is saved while typing goes on', waited >= WRITE_PAUSE_MS - 10, `written ${waited.toFixed(0)} ms after the last key`);
  await app.screenshot('note-editor');

  // Unsaved text meets a change made elsewhere. The draft must still be unsaved when the
  // file changes, and the page saves it a pause after the last key: a busy machine can take
  // longer than that between the key and the write. Then the save came first, the change
  // elsewhere is only newer and the editor shows it; the step is taken again on that text.
  const conflict = () => app.run(() => !!document.querySelector('.conflict-bar'));
  let elsewhere = saved;
  let draft = '';
  for (let attempt = 1; attempt <= 5 && !draft; attempt++) {
    const before = elsewhere;
    await browser.keys('!');
    elsewhere = `changed elsewhere ${attempt}\n`;
    app.writeNote('Notes/Project plan.md', elsewhere);
    const seen = await until('the conflict bar, or the newer file shown', async () =>
      (await conflict()) ? 'conflict' : (await text_of(app, editor)) === elsewhere && 'newer');
    if (seen === 'conflict') draft = `${before}!`;
    else console.log(`note: the draft was saved before the change elsewhere (attempt ${attempt})`);
    // The newer text is loaded anew: the caret goes back to its end.
    if (!draft) await chord(browser, KEY.Ctrl, KEY.End);
  }
  check('the conflict bar names the unsaved draft', (await app.run(() => document.querySelector('.conflict-label')?.textContent)) === 'Unsaved draft');
  check('the newer file is kept', app.readNote('Notes/Project plan.md') === elsewhere);
  check('the typed text stays in the editor', (await text_of(app, editor))?.endsWith('!'), JSON.stringify(await text_of(app, editor)));
  await app.screenshot('note-conflict');
  await (await browser.$('.conflict-copy')).click();
  const copy = await until('the copy', () => app.noteExists('Notes/Project plan copy.md') && app.readNote('Notes/Project plan copy.md'));
  check('"Save a copy" writes the draft to a new note', copy === draft, JSON.stringify(copy));
  check('and closes the editor', await until('closed', () => app.run(() => !document.querySelector('.note-editor'))));
});
