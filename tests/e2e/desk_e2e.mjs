// The desk in the real web view: a prepared folder opens on today's column; entries
// open, tick, pin and move between tag columns; the page's shortcuts; Escape and a
// window blur slide the drawer out; reduced motion. Screenshots of the three modes in
// both languages go to build/e2e/.
import { execFileSync, spawn } from 'node:child_process';
import { runTest, check, until, windowShown } from './support.mjs';

const pad = (n) => String(n).padStart(2, '0');
const dayText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const now = new Date();
const at = (offset) => dayText(new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset, 12));
const today = at(0);
const yesterday = at(-1);
const earlier = at(-3);

const notes = {
  [`Daily/${today}.md`]:
    '- 08:05:00 Morning pages #journal\n' +
    '- 09:12:30 - [ ] Call the plumber about the sink #home\n' +
    '- 10:40:00 Reading notes on the long essay about attention, distraction and the slow work of building a habit that lasts, read twice over a long weekend and noted page by page in the margins #reading #ideas\n' +
    `- 11:02:00 Lunch with Mei 📅 ${at(2)}\n  remember the book she mentioned\n`,
  [`Daily/${yesterday}.md`]: '- 18:20:00 - [x] Return library books #home\n- 21:00:00 Sketched the garden plan #ideas\n',
  [`Daily/${earlier}.md`]: '- 07:30:00 Ran 5 km #health\n- 07:45:00 Stretching, then coffee on the balcony #health\n',
  'Projects/Garden.md': '# Garden\n\nBeds, paths and a small pond. #ideas\n',
  '.quillnest/settings.json': JSON.stringify({ registeredTags: ['home', 'ideas', 'journal', 'reading', 'health'] }),
};

// Sends a key press to the page the way the keyboard does, through the window.
async function press(app, code, { ctrl = false, alt = false, key = code } = {}) {
  await app.run(
    (code, key, ctrl, alt) => {
      const event = new KeyboardEvent('keydown', { code, key, ctrlKey: ctrl, altKey: alt, bubbles: true, cancelable: true });
      (document.activeElement || document.body).dispatchEvent(event);
    },
    code,
    key,
    ctrl,
    alt,
  );
}

const rowTexts = (app, selector) =>
  app.run((selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent), selector);

// A Chinese system: the desk is read in Chinese first, then in English.
await runTest({ notes, lang: 'zh_TW.UTF-8' }, async (app) => {
  const { run } = app;
  await until('the desk', () => run(() => !!document.querySelector('.desk .column.today .entry')), 15000);
  // The drawer has slid in: the rail is measured where it rests.
  await app.settle();

  const rows = await rowTexts(app, '.column.today .entry .title');
  check("today's column lists its entries, newest first", rows.length === 4 && rows[3] === 'Morning pages', JSON.stringify(rows));
  const look = await run(() => {
    const column = document.querySelector('.column.today');
    const style = getComputedStyle(column);
    return {
      background: style.backgroundColor,
      radius: style.borderTopLeftRadius,
      body: getComputedStyle(document.body).backgroundColor,
      leaving: document.body.classList.contains('leaving'),
      // The last column lying wholly inside the rail's visible part.
      last: (() => {
        const rail = document.getElementById('rail').getBoundingClientRect();
        const inside = [...document.querySelectorAll('#rail .column')].filter((c) => {
          const box = c.getBoundingClientRect();
          return box.left >= rail.left - 1 && box.right <= rail.right + 1;
        });
        return inside.at(-1)?.dataset.col;
      })(),
      name: column.querySelector('.dayname .day-main')?.textContent,
    };
  });
  check('the desk has the dark card look on a transparent page',
    look.background === 'rgb(37, 37, 39)' && look.radius === '23px' && look.body === 'rgba(0, 0, 0, 0)' && !look.leaving,
    JSON.stringify(look));
  check('today is the last visible rail column, named in Chinese', look.last === today && look.name === '今天', JSON.stringify(look));
  const folds = await run(() =>
    [...document.querySelectorAll('.column.today .entry')].map((row) => [row.querySelector('.title').textContent.slice(0, 12), !!row.querySelector('.fold-toggle')]),
  );
  check('rows that overflow or go on fold, short ones do not', JSON.stringify(folds) ===
    JSON.stringify([['Lunch with M', true], ['Reading note', true], ['Call the plu', false], ['Morning page', false]]), JSON.stringify(folds));
  const marker = await run(() => document.querySelectorAll('.column.today .reminder-marker').length);
  check('a reminder date is shown with the calendar icon', marker === 1, `${marker}`);
  await app.screenshot('desk-date-zh');

  // Opening an entry shows it in the side pane's editor.
  await app.browser.$('.column.today .entry:last-child .line').then((line) => line.click());
  const opened = await until('the note editor', () => run(() => document.querySelector('.pane .note-editor .cm-content')?.textContent), 5000).catch(() => '');
  check('a click on a row opens the entry beside the rail', opened.includes('Morning pages'), opened);
  const selected = await run(() => document.querySelector('.column.today .entry.selected .title')?.textContent);
  check('the open row is marked selected', selected === 'Morning pages', selected);
  await app.screenshot('desk-open-zh');
  await press(app, 'Escape', { key: 'Escape' });
  await until('the editor to close', () => run(() => !document.querySelector('.pane .note-editor')), 3000).catch(() => null);

  // Ticking a task writes the box into the daily note.
  await app.browser.$('.column.today .task-switch').then((box) => box.click());
  const ticked = await until('the tick on disk', () => app.readNote(`Daily/${today}.md`).includes('- [x] Call the plumber'), 5000).catch(() => false);
  check('ticking a task box writes it to the file', ticked, app.readNote(`Daily/${today}.md`));

  // Pinning puts the entry into the folder's pins and at the top of its column.
  await app.run(() => {
    const row = [...document.querySelectorAll('.column.today .entry')].find((e) => e.textContent.includes('Morning pages'));
    row.querySelector('.pin-control').click();
  });
  const pinned = await until('the pin on disk', () => {
    const settings = JSON.parse(app.readNote('.quillnest/settings.json'));
    return (settings.pins ?? []).some((id) => id.includes(today)) && settings.pins;
  }, 5000).catch(() => null);
  const firstRow = await until('the pinned row on top', () => run(() => document.querySelector('.column.today .pinned-rows .entry .title')?.textContent));
  check('pinning writes the pin and puts the row on top', !!pinned && firstRow === 'Morning pages', `${JSON.stringify(pinned)} ${firstRow}`);

  // Shortcuts: modes, the rail, the panels.
  await press(app, 'Digit2', { ctrl: true });
  await until('tag columns', () => run(() => document.querySelector('#rail .column')?.dataset.col?.startsWith('#')));
  const tagColumns = await run(() => [...document.querySelectorAll('#rail .column')].map((c) => c.dataset.col));
  check('Ctrl+2 shows a column per tag', tagColumns.join() === '#home,#ideas,#journal,#reading,#health', tagColumns.join());
  await app.screenshot('desk-tags-zh');

  // Dragging a row from one tag column onto another retags it.
  const dropped = await run(() => {
    const row = [...document.querySelectorAll('.column[data-col="#home"] .entry')].find((e) => e.textContent.includes('plumber'));
    const target = document.querySelector('.column[data-col="#ideas"]');
    const data = new DataTransfer();
    row.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
    const over = new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data });
    target.dispatchEvent(over);
    const hovered = target.classList.contains('over');
    target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
    return { type: data.types.join(), accepted: over.defaultPrevented, hovered };
  });
  check('a dragged row carries its payload and a tag column takes it', dropped.type === 'application/x-tm' && dropped.accepted && dropped.hovered, JSON.stringify(dropped));
  const retagged = await until('the new tag on disk', () => /Call the plumber about the sink #ideas/.test(app.readNote(`Daily/${today}.md`)), 5000).catch(() => false);
  check('dropping a row on another tag column moves it to that tag', retagged, app.readNote(`Daily/${today}.md`));
  const foreign = await run(() => {
    const target = document.querySelector('.column[data-col="#ideas"]');
    const data = new DataTransfer();
    data.setData('application/x-tm', '{"id":"../../etc/passwd","tag":"x"}');
    target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
    return document.querySelectorAll('.column[data-col="#ideas"] .entry').length;
  });
  check('a drop of foreign data changes nothing', foreign >= 2, `${foreign}`);

  await press(app, 'Digit3', { ctrl: true });
  await until('focus columns', () => run(() => !!document.querySelector('#rail .column.focus-day')));
  const focusEmpty = await run(() => document.querySelector('.column.focus-day.today .focus-empty')?.textContent);
  check('Ctrl+3 shows focus days', focusEmpty === '右鍵點選筆記，選「開始專注」', focusEmpty);
  await app.screenshot('desk-focus-zh');
  await press(app, 'Digit1', { ctrl: true });
  await until('day columns', () => run(() => !!document.querySelector('#rail .column.today:not(.focus-day)')));

  // The rail glides: where it rests once it has moved, the same on two frames in a row.
  const railRest = (what, moved) => until(what, () => app.call((done) => {
    const rail = document.getElementById('rail');
    const left = rail.scrollLeft;
    requestAnimationFrame(() => requestAnimationFrame(() => done(rail.scrollLeft === left ? left : null)));
  }), { accept: (left) => left !== null && moved(left) });
  const before = await run(() => document.getElementById('rail').scrollLeft);
  await press(app, 'ArrowLeft', { ctrl: true, alt: true });
  const moved = await railRest('the rail to move', (left) => left < before - 10).catch(() => null);
  check('Ctrl+Alt+Left moves the rail one column', moved !== null, `${before} -> ${moved}`);
  await press(app, 'ArrowRight', { ctrl: true, alt: true });
  await railRest('the rail to glide back', (left) => left > (moved ?? before) + 10);

  // English.
  // The old page must not pass for the reloaded one: it carries a mark the new one lacks.
  await run(() => {
    window.__beforeReload = true;
    localStorage.setItem('language', '"en"');
    location.reload();
  });
  await until('the desk again', () => run(() => !window.__beforeReload && !!document.querySelector('.desk .column.today .entry')), 15000);
  const english = await run(() => document.querySelector('.column.today .dayname .day-main')?.textContent);
  check('the desk speaks English after the language changes', english === 'Today', english);
  await app.screenshot('desk-date-en');
  await press(app, 'Digit2', { ctrl: true });
  await until('tag columns', () => run(() => document.querySelector('#rail .column')?.dataset.col?.startsWith('#')));
  await app.screenshot('desk-tags-en');
  await press(app, 'Digit3', { ctrl: true });
  await until('focus columns', () => run(() => !!document.querySelector('#rail .column.focus-day')));
  await app.screenshot('desk-focus-en');
  await press(app, 'Digit1', { ctrl: true });

  // Escape with nothing to close slides the drawer out and hides the window.
  check('the drawer is on screen', windowShown());
  await press(app, 'Escape', { key: 'Escape' });
  const escaped = await until('the drawer to hide', () => !windowShown(), 3000).catch(() => false);
  check('Escape slides the drawer out and hides it', escaped && (await run(() => document.body.classList.contains('leaving'))));
});

// With the system asking for less motion the drawer switches at once; another window
// taking the focus tucks it away.
await runTest({ notes, config: { '../gtk-3.0/settings.ini': '[Settings]\ngtk-enable-animations=0\n' } }, async (app) => {
  const { run } = app;
  await until('the desk', () => run(() => !!document.querySelector('.desk .column.today .entry')), 15000);
  check('the page sees the request for reduced motion', await run(() => matchMedia('(prefers-reduced-motion: reduce)').matches));
  // Another window taking the focus tucks the drawer away.
  check('the drawer is on screen', await until('the drawer', () => windowShown()).catch(() => false));
  const other = spawn('xmessage', ['-name', 'other', 'another app'], { stdio: 'ignore' });
  try {
    const id = await until('the other window', () => {
      try {
        return execFileSync('xdotool', ['search', '--sync', '--name', '^other$']).toString().trim().split('\n')[0];
      } catch {
        return null;
      }
    });
    execFileSync('xdotool', ['windowfocus', '--sync', id]);
    const hidden = await until('the drawer to hide', () => !windowShown(), 3000).catch(() => false);
    const state = await run(() => ({ leaving: document.body.classList.contains('leaving'), moving: document.getAnimations().length }));
    check('a window blur hides the drawer, without animation under reduced motion', hidden && state.leaving && state.moving === 0, `${hidden} ${JSON.stringify(state)}`);
  } finally {
    other.kill();
  }
});
