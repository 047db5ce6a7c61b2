// The panels in the real web view: search and open, switch notes, commands, the tag
// picker writing the file, the groups editor writing settings.json by drag and drop,
// trash and restore, the menus' keys and Tab cycling; a screenshot of each panel.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { runTest, check, until } from './support.mjs';

const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
const dailyPath = `Daily/${today}.md`;
const daily = `# ${today}\n\n- 09:00:00 Plan the river trip #alpha\n- 10:00:00 [ ] buy film for the river trip\n- 11:00:00 lunch with Ana #work\n`;
const settings = {
  registeredTags: ['alpha', 'work', 'home'],
  groups: [{ name: 'Work', tags: ['work'] }, { name: 'Life', tags: ['home'] }],
  pins: [],
};

const notes = {
  [dailyPath]: daily,
  'Projects/Garden.md': '# Garden\n\nSeeds for the river bank.\n',
  'Ideas.md': '# Ideas\n\nA list of [[Garden]] plans.\n',
  '.quillnest/settings.json': JSON.stringify(settings, null, 2) + '\n',
};

const exists = (app, selector) => app.run((s) => !!document.querySelector(s), selector);
const text = (app, selector) => app.run((s) => document.querySelector(s)?.textContent ?? null, selector);
const active = (app) => app.run(() => {
  const a = document.activeElement;
  return a ? `${a.tagName.toLowerCase()}.${[...a.classList].join('.')}` : '';
});

// Types into a field the way a person does: the field has the focus, then keys, until
// the field shows them.
async function typeInto(app, selector, value) {
  await until(selector, () => exists(app, selector));
  await app.run((s) => document.querySelector(s).focus(), selector);
  await until(`${selector} focused`, () => app.run((s) => document.activeElement === document.querySelector(s), selector));
  await app.typeText(value);
  await until(`${selector} to show ${JSON.stringify(value)}`, () => app.run((s) => document.querySelector(s)?.value, selector), {
    accept: (shown) => shown === value,
  });
}

async function press(app, ...keys) {
  await app.browser.keys(keys);
}

// Escape closes the overlay that is open, once: a second press, or one after the overlay
// has gone by itself, would put the drawer away.
async function closeOverlay(app, kind) {
  await until(`the ${kind} overlay`, () => exists(app, `.overlay.${kind}`));
  await press(app, 'Escape');
  await until(`the ${kind} overlay to close`, async () => !(await exists(app, '.overlay')));
}

// A Chinese system: the commands are found by their Chinese names.
await runTest({ notes, lang: 'zh_TW.UTF-8' }, async (app) => {
  const browser = app.browser;
  await until('the desk', () => exists(app, '.pane-more'), 20000);
  await app.screenshot('panels-pins');

  // Search: a phrase of one entry lists the entries that hold it; Enter opens the first.
  await press(app, 'Control', 'f');
  await until('the search finder', () => exists(app, '.overlay.search .find'));
  await typeInto(app, '.overlay.search .find', 'river trip');
  // The rows of an earlier answer (for "river tri") stay shown until the whole phrase's
  // answer comes: wait for that one.
  await until('two entries found for the whole phrase', () => app.run(() => {
    const marks = [...document.querySelectorAll('.overlay.search .results mark')].map((m) => m.textContent);
    return (document.querySelectorAll('.overlay.search .results li').length === 2 && marks.length === 2 &&
      marks.every((m) => m === 'river trip')) || null;
  }));
  const labels = await app.run(() => [...document.querySelectorAll('.overlay.search .results li .label')].map((e) => e.textContent));
  check('search lists the matching entries of the daily note', labels.length === 2 && labels.every((l) => l.includes('river trip')), JSON.stringify(labels));
  const marks = await app.run(() => [...document.querySelectorAll('.overlay.search .results mark')].map((m) => m.textContent));
  check('the phrase is marked in the labels', marks.length === 2 && marks.every((m) => m === 'river trip'), JSON.stringify(marks));
  await app.screenshot('panels-search');
  await press(app, 'ArrowDown');
  check('Down moves the choice', await until('the second row chosen', () =>
    app.run(() => document.querySelectorAll('.overlay.search .results li')[1]?.classList.contains('chosen'))).catch(() => false));
  await press(app, 'Enter');
  await until('the note pane', () => exists(app, '.note-pane'));
  check('the chosen entry opens in the side pane', /\d\d\/\d\d\s\s09:00|\d\d\/\d\d\s\s10:00/.test((await text(app, '.note-pane .note-place')) ?? ''), await text(app, '.note-pane .note-place'));
  await app.screenshot('panels-note');
  await press(app, 'Escape');
  await until('the pins pane again', () => exists(app, '.pins-pane'));

  // Switch: the exact name of an existing note offers no create row; a new name does.
  await press(app, 'Control', 'o');
  await typeInto(app, '.overlay.switch .find', 'garden');
  await until('the garden row', () => app.run(() => document.querySelector('.overlay.switch .results li .label')?.textContent === 'Garden'));
  const hasCreate = await app.run(() => [...document.querySelectorAll('.overlay.switch .results li')].some((li) => /Create|建立/.test(li.textContent)));
  check('no create row for an existing name', !hasCreate);
  await app.screenshot('panels-switch');
  await press(app, 'Enter');
  await until('Garden open', async () => (await text(app, '.note-pane .note-place')) === 'Garden');
  check('the switcher opens the note', true);
  await press(app, 'Escape');
  await until('closed', async () => !(await exists(app, '.note-pane')));

  // Commands: the command finder runs "Trash".
  await press(app, 'Control', 'p');
  await typeInto(app, '.overlay.commands .find', '垃圾桶');
  await app.screenshot('panels-commands');
  await press(app, 'Enter');
  await until('the trash dialog', () => exists(app, '.overlay.trash'));
  check('a command from the list runs', /Trash is empty|垃圾桶是空的/.test((await text(app, '.overlay.trash .empty')) ?? ''));
  await closeOverlay(app, 'trash');

  // Pane actions menu: arrows walk it, Escape closes it and gives the button the focus.
  await (await browser.$('.pane-more')).click();
  await until('the pane actions menu', () => exists(app, '.overlay.pane-actions'));
  await app.screenshot('panels-pane-actions');
  await press(app, 'ArrowRight');
  await until('the second page', () => exists(app, '.pane-actions [data-extra]'));
  await app.screenshot('panels-pane-actions-more');
  await press(app, 'Escape');
  await until('back on the first page', async () => !(await exists(app, '.pane-actions [data-extra]')));
  // The focus moves in the frame after the menu changes.
  const focused = (part) => until(`the focus on ${part}`, () => active(app), { accept: (a) => a.includes(part) }).catch(() => active(app));
  const backOn = await focused('more-commands');
  check('Escape on the second page returns to the first, on "More commands"', backOn.includes('more-commands'), backOn);
  await press(app, 'Escape');
  await until('menu closed', async () => !(await exists(app, '.overlay.pane-actions')));
  const after = await focused('pane-more');
  check('closing the menu focuses the more-options button', after.includes('pane-more'), after);

  // Calendar and help dialogs.
  await press(app, 'Control', '/');
  await until('help', () => exists(app, '.overlay.help'));
  await app.screenshot('panels-help');
  await closeOverlay(app, 'help');
  await press(app, 'Control', 'p');
  await typeInto(app, '.overlay.commands .find', '跳至日期');
  await press(app, 'Enter');
  await until('the calendar', () => exists(app, '.overlay.calendar .calendar-grid'));
  check('the calendar marks today', await exists(app, '.calendar-grid [aria-current="date"].chosen'));
  await app.screenshot('panels-calendar');
  await closeOverlay(app, 'calendar');

  // Tag picker: replace #alpha with #beta on the first entry and find it in the file.
  await until('the alpha chip', () => exists(app, '.entry .item-tag'));
  await app.run(() => [...document.querySelectorAll('.entry .item-tag')].find((e) => e.textContent.includes('alpha'))?.click());
  await until('the tag picker', () => exists(app, '.overlay.tag-picker'));
  await app.screenshot('panels-tag-picker');
  await app.run(() => document.querySelector('.tag-picker .replace').click());
  await typeInto(app, '.tag-picker .find', 'beta');
  await press(app, 'Enter');
  await until('the file has #beta', () => app.readNote(dailyPath).includes('river trip #beta'));
  check('retag through the picker rewrites the file', !app.readNote(dailyPath).includes('#alpha'), app.readNote(dailyPath));
  await until('picker closed', async () => !(await exists(app, '.overlay.tag-picker')));

  // Groups editor: drag #work from Work to Life, then Done writes settings.json.
  await press(app, 'Control', 'p');
  await typeInto(app, '.overlay.commands .find', '標籤組');
  await press(app, 'Enter');
  await until('the groups editor', () => exists(app, '.overlay.groups .group-card'));
  await app.screenshot('panels-groups');
  const dragged = await app.run(() => {
    const cards = [...document.querySelectorAll('.group-card')];
    const chip = cards[0].querySelector('.chip');
    const target = cards[1];
    const data = new DataTransfer();
    const fire = (el, type, extra = {}) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, ...extra }));
    fire(chip, 'dragstart');
    const r = target.getBoundingClientRect();
    fire(target, 'dragover', { clientX: r.right - 4, clientY: r.bottom - 4 });
    fire(target, 'drop', { clientX: r.right - 4, clientY: r.bottom - 4 });
    fire(chip, 'dragend');
    return data.types.includes('application/x-quillnest-tag');
  });
  check('the drag carries the tag type', dragged);
  await until('work moved to Life', () =>
    app.run(() => [...document.querySelectorAll('.group-card')][1].textContent.includes('#work')),
  );
  // Tab from the last control of the dialog wraps to the first.
  await app.run(() => {
    const stops = [...document.querySelectorAll('.overlay.groups input, .overlay.groups button:not([disabled])')];
    stops[stops.length - 1].focus();
  });
  await press(app, 'Tab');
  const first = await until('the first control focused', () => app.run(() => {
    const stops = [...document.querySelectorAll('.overlay.groups input, .overlay.groups button:not([disabled])')];
    return document.activeElement === stops[0];
  })).catch(() => false);
  check('Tab cycles within the groups editor', first, await active(app));
  await app.run(() => document.querySelector('.overlay.groups .finish').click());
  const settingsPath = join(app.notes, '.quillnest/settings.json');
  await until('settings written', () => JSON.parse(readFileSync(settingsPath, 'utf8')).groups[1].tags.includes('work'));
  const saved = JSON.parse(readFileSync(settingsPath, 'utf8'));
  check('settings.json holds the moved tag', JSON.stringify(saved.groups) === JSON.stringify([{ name: 'Work', tags: [] }, { name: 'Life', tags: ['home', 'work'] }]), JSON.stringify(saved.groups));
  check('settings.json keeps beta registered', saved.registeredTags.includes('beta'), JSON.stringify(saved.registeredTags));
  await until('editor closed', async () => !(await exists(app, '.overlay.groups')));

  // Trash and restore: the lunch entry leaves the file and comes back.
  await press(app, 'Control', '1');
  // The row in today's column of the date mode, clicked in the look that finds it: the tag
  // mode just left shows the same entry, in a row that goes with it.
  await until('the lunch row of today clicked', () => app.run(() => {
    const row = [...document.querySelectorAll('.column.today .entry .title')].find((e) => e.textContent.includes('lunch'));
    row?.click();
    return !!row;
  }));
  await until('the entry open', () => exists(app, '.note-pane'));
  await app.run(() => document.querySelector('.note-pane .trash-entry')?.click());
  await until('lunch left the file', () => !app.readNote(dailyPath).includes('lunch with Ana'));
  check('Move to Trash removes the entry from the file', true);
  await press(app, 'Control', 'p');
  await typeInto(app, '.overlay.commands .find', '垃圾桶');
  await press(app, 'Enter');
  await until('the trashed line', () => exists(app, '.overlay.trash .trash-list li'));
  await app.screenshot('panels-trash');
  await app.run(() => document.querySelector('.overlay.trash .trash-list button').click());
  await until('lunch back in the file', () => app.readNote(dailyPath).includes('lunch with Ana #work'));
  check('Restore appends the entry again', true);
  // Restoring goes to the entry's day, which closes the trash.
  check('the trash closes on the restored day', await until('the trash to close', async () => !(await exists(app, '.overlay'))).catch(() => false));

  // The focus statistics and the week pane.
  await press(app, 'Control', '3');
  await until('focus stats', () => exists(app, '.focus-stats'));
  await app.screenshot('panels-focus-stats');
  await press(app, 'Control', '1');
  await until('the pins pane', () => exists(app, '.pins-pane'));
  await (await browser.$('.pins-pane .pane-more')).click();
  await until('the pane actions menu', () => exists(app, '.pane-actions .week-toggle'));
  await app.run(() => document.querySelector('.pane-actions .week-toggle').click());
  await until('the week pane', () => exists(app, '.week-pane .week-strip [aria-selected="true"]'));
  // The closing menu hands the focus back to its button in the next frame: a day focused
  // before that would lose it again.
  await until('the focus back on the more-options button', () => app.run(() => document.activeElement?.matches('.pane-more')));
  await app.run(() => document.querySelector('.week-strip [aria-selected="true"]').focus());
  await until('the chosen day focused', () => app.run(() => document.activeElement?.matches('.week-strip [aria-selected="true"]')));
  await press(app, 'ArrowLeft');
  // The strip moves the focus in the next frame.
  check('Left on the week strip wraps to the seventh day', await until('the seventh day focused', () =>
    app.run(() => document.activeElement === [...document.querySelectorAll('.week-strip [role="tab"]')][6])).catch(() => false));
  await app.screenshot('panels-week');
});
