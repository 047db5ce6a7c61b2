// The editor's completion lists are drawn where they can be seen: the tag list in the
// capture field and the link list in the note editor, checked on the X screen (the list's
// box differs from the same box once the list is closed), since the list's element is in
// the page even where a scrolling box clips it away.
import { check, runTest, until } from './support.mjs';
import { changed_rows, grab, grab_element, savePng } from './x_grab.mjs';

const KEY = { Escape: '\uE00C', Ctrl: '\uE009', Shift: '\uE008', Enter: '\uE007', End: '\uE010' };

async function chord(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

const list = '.cm-tooltip-autocomplete';

// Opens a list by typing `text`, grabs its box, closes it, grabs the same box again.
async function list_on_screen(app, text, name) {
  await app.typeText(text);
  await until(`the list for ${text}`, () => app.run((s) => !!document.querySelector(`${s} li`), list));
  // The list stands still: its box is the same on two frames in a row.
  await until('a still list', () =>
    app.call((s, done) => {
      const box = () => JSON.stringify(document.querySelector(s)?.getBoundingClientRect());
      const before = box();
      requestAnimationFrame(() => requestAnimationFrame(() => done(box() === before)));
    }, list),
  );
  const open = await grab_element(app, list);
  savePng(open.image, name);
  await app.typeText(KEY.Escape);
  await until('the list closed', () => app.run((s) => !document.querySelector(s), list));
  // The frame without the list reaches the screen after the page has drawn it: the web
  // view's compositor presents it later.
  let changed = 0;
  await until('the list gone from the screen', () => (changed = changed_rows(open.image, grab(...open.box))) > 0.8, 2000)
    .catch(() => {});
  return changed;
}

const notes = {
  'Notes/Project plan.md': '# Project plan\n\nSteps\n',
  'Notes/Project budget.md': 'numbers\n',
  '.quillnest/settings.json': '{"registeredTags":["work","wonder","home"]}',
};

await runTest({ notes }, async (app) => {
  const { browser } = app;
  const capture = '.quick-editor .cm-content';
  await until('the capture field', () => app.run((s) => document.activeElement === document.querySelector(s), capture), 15000);

  const tags = await list_on_screen(app, 'Buy #wo', 'completion-tags-capture');
  check('the tag list shows on screen in the capture field', tags > 0.8, `rows drawn: ${tags.toFixed(2)}`);

  // Open a note by its link and ask for a link there.
  await chord(browser, KEY.Ctrl, 'a');
  await app.typeText('[[Project plan]]');
  await chord(browser, KEY.Ctrl, KEY.Shift, KEY.Enter);
  const editor = '.note-editor .cm-content';
  await until('the note editor', () => app.run((s) => document.activeElement === document.querySelector(s), editor), 8000);
  await chord(browser, KEY.Ctrl, KEY.End);
  const links = await list_on_screen(app, 'See [[Project', 'completion-links-note');
  check('the link list shows on screen in the note editor', links > 0.8, `rows drawn: ${links.toFixed(2)}`);
});
