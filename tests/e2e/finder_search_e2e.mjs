// The search finder never acts on notes the query did not find: typed fast or pasted,
// with Enter before the search has answered, it shows the running search (not the
// unfiltered list) and Enter opens the top answer once it is there.
import { check, runTest, until } from './support.mjs';

const KEY = { Ctrl: '\uE009', Enter: '\uE007', Escape: '\uE00C' };

async function chord(browser, ...keys) {
  const actions = [...keys.map((value) => ({ type: 'keyDown', value })), ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))];
  await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
  await browser.releaseActions();
}

const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;

const notes = {
  'Notes/Attention.md': 'Where attention goes, energy flows\n',
  'Notes/Groceries.md': 'milk\n',
  'Notes/Plans.md': 'next week\n',
  // The newest note, first in the unfiltered list.
  [`Daily/${today}.md`]: '- 09:00:00 first thought\n',
};

// From now on, every state of the result list (at each change of the list and on the
// frame after each edit of the query): the query, the option labels, and whether it
// says the search is running.
const watch_results = () => {
  window.__results = [];
  const record = () => {
    const list = document.querySelector('.finder .results');
    const field = document.querySelector('.finder .find');
    if (!list || !field) return;
    const options = [...list.querySelectorAll('[role=option] .label')].map((label) => label.textContent);
    window.__results.push({ query: field.value, options, running: list.querySelector('[role=status]') !== null });
  };
  new MutationObserver(record).observe(document.body, { childList: true, subtree: true, characterData: true });
  document.addEventListener('input', () => requestAnimationFrame(record), true);
};

const opened = (app) =>
  app.run(() => [...document.querySelectorAll('.note-editor .cm-line')].map((line) => line.textContent).join('\n'));

await runTest({ notes }, async (app) => {
  const { browser } = app;
  await until('the rail', () => app.run(() => document.querySelectorAll('#rail .column').length > 1), 15000);

  const cases = [
    ['typed fast', async () => {
      const actions = [];
      for (const key of 'attention') actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'pause', duration: 15 });
      actions.push({ type: 'keyDown', value: KEY.Enter }, { type: 'keyUp', value: KEY.Enter });
      await browser.performActions([{ type: 'key', id: 'keyboard', actions }]);
      await browser.releaseActions();
    }],
    ['pasted', async () => {
      await app.run(() => {
        const field = document.querySelector('.finder .find');
        field.value = 'energy';
        field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste' }));
      });
      await chord(browser, KEY.Enter);
    }],
  ];
  for (const [how, enter] of cases) {
    await chord(browser, KEY.Ctrl, 'f');
    await until('the search finder', () => app.run(() => document.activeElement?.matches('.finder .find')));
    await app.run(watch_results);
    await enter();
    const text = await until('a note opened', async () => (await opened(app)) || null, 5000).catch(() => '');
    check(`a query ${how}, Enter before the answer: the found note opens`, text.startsWith('Where attention goes'), JSON.stringify(text));
    const seen = await app.run(() => window.__results);
    // The answer to an earlier part of the query may stand until the next one comes (on a
    // busy machine the pause between keys can outlast the search's): Groceries is found by
    // no part of either query, only the unfiltered list shows it.
    const unfiltered = seen.filter((state) => state.query !== '' && state.options.includes('Groceries'));
    check(`a query ${how}: the list never shows notes the query did not find`, unfiltered.length === 0, JSON.stringify(unfiltered[0]));
    check(`a query ${how}: the list shows the running search`, seen.some((state) => state.running), JSON.stringify(seen.slice(0, 3)));
    await chord(browser, KEY.Escape);
    await until('the editor closed', async () => !(await opened(app)));
  }
});
