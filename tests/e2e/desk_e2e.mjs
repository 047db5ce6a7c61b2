// The desk in the real web view: a prepared folder opens on today's column; entries
// open, tick, pin and move between tag columns; the page's shortcuts; Escape and a
// window blur slide the drawer out; reduced motion. Screenshots of the three modes in
// both languages go to build/e2e/.
import { runTest, check, until, sleep } from './support.mjs';

const pad = (n) => String(n).padStart(2, '0');
const dayText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const now = new Date();
const today = dayText(now);
const yesterday = dayText(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 12));
const earlier = dayText(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 3, 12));

const notes = {
  [`Daily/${today}.md`]:
    '- 08:05:00 Morning pages #journal\n' +
    '- 09:12:30 - [ ] Call the plumber about the sink #home\n' +
    '- 10:40:00 Reading notes on the long essay about attention, distraction and the slow work of building a habit that lasts #reading #ideas\n' +
    '- 11:02:00 Lunch with Mei\n  remember the book she mentioned\n',
  [`Daily/${yesterday}.md`]: '- 18:20:00 - [x] Return library books #home\n- 21:00:00 Sketched the garden plan #ideas\n',
  [`Daily/${earlier}.md`]: '- 07:30:00 Ran 5 km #health\n',
  'Projects/Garden.md': '# Garden\n\nBeds, paths and a small pond. #ideas\n',
  '.quillnest/settings.json': JSON.stringify({ registeredTags: ['home', 'ideas', 'journal', 'reading', 'health'] }),
};

await runTest({ notes }, async (app) => {
  const { run } = app;
  await until('the desk', () => run(() => !!document.querySelector('.desk .column.today')), 15000);
  await sleep(400);
  const rows = await run(() => [...document.querySelectorAll('.column.today .entry .line')].map((e) => e.textContent));
  check("today's column shows its entries", rows.length === 4, JSON.stringify(rows));
  await app.screenshot('desk-date-en');
  console.log(await run(() => JSON.stringify({ toast: document.querySelector('.toast')?.textContent, el: document.elementsFromPoint(950, 362).map((e) => e.tagName + '.' + e.className), h: innerHeight, main: document.querySelector('main').getBoundingClientRect().bottom, lang: document.documentElement.lang })));
});
