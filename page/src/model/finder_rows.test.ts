import { describe, expect, it } from 'vitest';
import { command_rows, LatestRequest, note_candidates, note_rows } from './finder_rows';
import { daily, note } from './test_docs';
import { use_time_zone } from './test_zone';

use_time_zone('Asia/Taipei');

const day = daily('Daily/2024-05-01.md', '- 09:00 Plan the trip\n- 10:00 lunch\n- 11:00 trip photos\n- 12:00 Trip done\n## trip notes\n');
const other = daily('Daily/2024-05-02.md', '- 09:00 nothing here\n\ntrip in a heading\n');
const docs = [note('Projects/Trip.md'), day, other, note('Areas/Garden.md')];
const byPath = new Map(docs.map((d) => [d.path, d]));

const labels = (rows: { label: string; meta: string; go: { kind: string } }[]) => rows.map((r) => [r.label, r.meta, r.go.kind]);

describe('note_rows', () => {
  it('expands a daily note into the entries that hold the query', () => {
    const rows = note_rows({ mode: 'search', text: ' TRIP ', candidates: note_candidates(docs, byPath, 'trip', [day.path, 'gone.md']) });
    expect(labels(rows)).toEqual([
      ['Trip done', '2024-05-01', 'entry'],
      ['trip photos', '2024-05-01', 'entry'],
      ['Plan the trip', '2024-05-01', 'entry'],
    ]);
  });

  it('lists the daily file itself when the query matched outside its entries', () => {
    const rows = note_rows({ mode: 'search', text: 'trip', candidates: [other] });
    expect(labels(rows)).toEqual([['2024-05-02', 'Daily/2024-05-02.md', 'note']]);
  });

  it('lists whole notes for an empty search, like the switcher', () => {
    const many = Array.from({ length: 130 }, (_, i) => note(`n${i}.md`));
    const rows = note_rows({ mode: 'search', text: '', candidates: note_candidates(many, new Map(), '', null) });
    expect(rows).toHaveLength(100);
    expect(rows[0]).toMatchObject({ label: 'n0', meta: 'n0.md' });
  });

  it.each([
    ['an exact name in another case and folder', 'trip', false],
    ['the name of a note beyond the first hundred', 'zz', false],
    ['a new name', 'Trips plan', true],
    ['nothing typed', '  ', false],
  ])('switcher create row for %s', (_, text, offered) => {
    const many = [...Array.from({ length: 120 }, (_, i) => note(`zz${i}.md`)), note('x/ZZ.md'), ...docs];
    const q = text.trim().toLowerCase();
    const rows = note_rows({ mode: 'switch', text, candidates: note_candidates(many, new Map(), q, null) });
    expect(rows.at(-1)?.go.kind === 'create').toBe(offered);
    if (offered) expect(rows.at(-1)).toMatchObject({ label: text.trim(), go: { name: text.trim() } });
  });

  it('matches paths without regard to case', () => {
    expect(note_candidates(docs, byPath, 'garden', null).map((d) => d.path)).toEqual(['Areas/Garden.md']);
  });
});

it('filters commands by name and keeps their place in the list', () => {
  const rows = command_rows([{ name: 'Go to today', key: 'Ctrl+1' }, { name: 'Trash', key: '' }, { name: 'Open note', key: 'Ctrl+O' }], ' O ');
  expect(rows.map((r) => [r.label, r.meta, r.go])).toEqual([
    ['Go to today', 'Ctrl+1', { kind: 'command', index: 0 }],
    ['Open note', 'Ctrl+O', { kind: 'command', index: 2 }],
  ]);
});

it('drops an answer once a later request was made or the request was cancelled', () => {
  const latest = new LatestRequest();
  const first = latest.begin();
  const second = latest.begin();
  expect([latest.current(first), latest.current(second)]).toEqual([false, true]);
  latest.cancel();
  expect(latest.current(second)).toBe(false);
});
