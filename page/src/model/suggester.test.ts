import { afterEach, describe, expect, it } from 'vitest';
import { resolve_language } from '../i18n/messages';
import { build_note_index } from './note_index';
import { candidate_of, suggestion_key, suggestion_link_text, take_batch } from './suggester';
import { daily, note } from './test_docs';
import { is_daily_entry, type Doc, type SuggestionCandidate } from './types';
import { use_time_zone } from './test_zone';

use_time_zone('Asia/Taipei');

afterEach(() => {
  resolve_language('zh-Hant');
});

const labels = (docs: Doc[], query: string) => build_note_index(docs).suggest(query).map((c) => c.label);

describe('suggestion_key', () => {
  it.each([
    [' Ｐｌａｎ\u3000Q３ ﬁ '],
    ['會議，紀錄（草稿） Ｎｏ．３'],
    ['ｶﾀｶﾅ と ひらがな'],
    ['Café\u00a0\u0301x'],
    [' Plain ASCII\tLabel '],
    ['A'.repeat(70_000) + ' b'],
  ].map(([label]) => [label.length > 40 ? `${label.slice(0, 8)}… (${label.length} characters)` : label, label]))(
    'is NFKC, lower case, without white space: %s',
    (_, label) => {
      expect(suggestion_key(label)).toBe(label.normalize('NFKC').toLowerCase().replace(/\p{White_Space}/gu, ''));
    },
  );
});

describe('build_link_suggester', () => {
  it('ranks equal keys, then prefixes, then the rest, each group newest first', () => {
    const docs = [
      note('n/Plan old.md', { modified: 1 }),
      note('n/My plan.md', { modified: 5 }),
      note('n/plan.md', { modified: 2 }),
      note('n/Planet.md', { modified: 4 }),
      note('n/Planning.md', { modified: 3 }),
      note('n/Other.md', { modified: 6 }),
    ];
    expect(labels(docs, ' PLAN ')).toEqual(['plan', 'Planet', 'Planning', 'Plan old', 'My plan']);
  });

  it.each([
    ['a one-letter query', 'p', []],
    ['an empty query', '  ', []],
    ['one Han character', '書', ['讀書筆記']],
    ['a character no key has', 'pz', []],
  ])('%s', (_, query, expected) => {
    expect(labels([note('讀書筆記.md'), note('plan.md')], query)).toEqual(expected);
  });

  it('gives batches of ten and iterates all lazily', () => {
    const docs = Array.from({ length: 25 }, (_, i) => note(`n/Topic ${String(i).padStart(2, '0')}.md`, { modified: i }));
    const suggest = build_link_suggester_of(docs);
    expect(suggest('topic').map((c) => c.label)).toEqual(
      Array.from({ length: 10 }, (_, i) => `Topic ${String(24 - i).padStart(2, '0')}`),
    );
    const walk = suggest.iterate('topic');
    expect([take_batch(walk).length, take_batch(walk).length, take_batch(walk).length]).toEqual([10, 10, 5]);
  });

  it('offers linkable daily entries, not daily notes or unsafe paths', () => {
    const docs = [
      daily('Daily/2025-03-01.md', '- 09:00 Garden plan ^tm-1\n- 09:05 Garden idea\n- 09:10 Garden twice ^tm-2\n- 09:20 Garden twice ^tm-2\n'),
      note('n/Garden [old].md'),
      note('n/Garden#x.md'),
    ];
    expect(labels(docs, 'garden')).toEqual(['Garden idea', 'Garden plan']);
    expect(labels(docs, '2025')).toEqual([]);
  });

  it('drops daily entries that repeat a note or an earlier entry, and offers link targets', () => {
    const docs = [
      daily(
        'Daily/2025-03-01.md',
        '- 09:00 Seed list ^tm-1\n- 09:10 seed  LIST ^tm-2\n- 09:20 Roadmap\n- 09:30 [[Seeds]]\n- 09:40 [[Roadmap|Road map]]\n',
        { modified: 9 },
      ),
      note('n/Roadmap.md', { modified: 1 }),
      note('n/Seeds.md', { modified: 1 }),
    ];
    const index = build_note_index(docs);
    const found = index.suggest('road').map((c) => [c.label, c.item.id]);
    // The entry "Roadmap" repeats the note's key; the newer link entry offers the note
    // under its own label, and the note itself then repeats key and path.
    expect(found).toEqual([['Road map', 'n/Roadmap.md']]);
    expect(index.suggest('seed').map((c) => [c.label, c.item.id])).toEqual([
      ['Seeds', 'n/Seeds.md'],
      ['seed  LIST', 'Daily/2025-03-01.md:: ^tm-2'],
    ]);
  });

  it('is built in slices to the same answers, and a query finishes a build under way', () => {
    const docs = Array.from({ length: 3000 }, (_, i) => note(`n/Topic ${i} 書.md`, { modified: i }));
    const whole = build_note_index(docs).suggest;
    const sliced = build_note_index(docs);
    let steps = 0;
    while (!sliced.buildSuggester()) steps++;
    const halfway = build_note_index(docs);
    halfway.buildSuggester();
    halfway.buildSuggester();
    expect(steps).toBeGreaterThan(2);
    for (const query of ['topic 1', '書', '29']) {
      const expected = [...whole.iterate(query)].map((c) => c.item.id);
      expect([...sliced.suggest.iterate(query)].map((c) => c.item.id)).toEqual(expected);
      expect([...halfway.suggest.iterate(query)].map((c) => c.item.id)).toEqual(expected);
    }
  });

  it('is built once and kept with the index', () => {
    const index = build_note_index([note('a.md')]);
    expect(index.suggest).toBe(index.suggest);
  });
});

describe('the suggester against a plain filter of every candidate', () => {
  // Every candidate newest first, then equal keys, prefixes and the rest, each once, as
  // the suggester promises; the docs are generated so that keys, times and names repeat.
  function reference(index: ReturnType<typeof build_note_index>, query: string): SuggestionCandidate[] {
    const key = suggestion_key(query);
    if (key === '' || ([...key].length === 1 && !/\p{Script=Han}/u.test(key))) return [];
    const all = [...index.all.values()]
      .map((e) => candidate_of(e, index.byPath, index.resolve))
      .filter((c) => c !== undefined)
      .sort((a, b) => (b.timestamp || 0) - (a.timestamp || 0));
    const noteKeys = new Set(all.filter((c) => !is_daily_entry(c.item)).map((c) => c.key));
    const seenKeys = new Set<string>();
    const seenNotes = new Set<string>();
    const given = new Set<string>();
    const found: SuggestionCandidate[] = [];
    const groups = [(k: string) => k === key, (k: string) => k !== key && k.startsWith(key), (k: string) => !k.startsWith(key) && k.includes(key)];
    for (const group of groups) {
      for (const c of all) {
        if (!group(c.key)) continue;
        if (is_daily_entry(c.item)) {
          if (noteKeys.has(c.key) || seenKeys.has(c.key)) continue;
        } else {
          if (seenNotes.has(`${c.key}\n${c.item.path}`)) continue;
          seenNotes.add(`${c.key}\n${c.item.path}`);
        }
        seenKeys.add(c.key);
        if (given.has(c.item.id)) continue;
        given.add(c.item.id);
        found.push(c);
      }
    }
    return found;
  }

  function generated(seed: number): Doc[] {
    let state = seed;
    const pick = <T,>(list: readonly T[]): T => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return list[state % list.length];
    };
    const words = ['Plan', 'plan', 'PLAN B', 'Garden', 'gar den', '會議', '會議 紀錄', 'Ｐｌａｎ', 'road', 'Roadmap', 'ab', 'b a'];
    const docs: Doc[] = [];
    for (let i = 0; i < 24; i++) docs.push(note(`${pick(['n', 'm'])}/${pick(words)} ${i % 5}.md`, { modified: pick([1, 2, 2, 3]) * 1e12 }));
    for (let d = 1; d <= 6; d++) {
      const lines: string[] = [];
      for (let e = 0; e < 12; e++) {
        const time = `0${pick([8, 9])}:${pick(['00', '15', '15', '30'])}`;
        const body = pick([
          () => pick(words),
          () => `**${pick(words)}** #tag`,
          () => `[[${pick(words)} ${pick([0, 1, 2])}]]`,
          () => `[[${pick(words)} 1|${pick(words)}]]`,
          () => `${pick(words)} ^tm-${pick(['a', 'b', 'c'])}`,
          () => `${pick(words)}\n  more [[x]]`,
          () => `  \n  ${pick(words)}`,
        ])();
        lines.push(`- ${time} ${body}`);
      }
      const text = `${lines.join('\n')}\n`;
      docs.push(daily(`Daily/2025-03-0${d}.md`, d % 2 ? text : text.replaceAll('\n', '\r\n')));
    }
    return docs;
  }

  it.each([1, 2, 3, 4, 5, 6])('gives the same answers, docs of seed %i', (seed) => {
    const docs = generated(seed);
    const index = build_note_index(docs);
    for (const query of ['plan', 'PLAN', 'pl', 'an', '會議', '議', 'ga rden', 'road', 'b', 'ab', 'ｐｌａｎ', 'zz']) {
      expect([...index.suggest.iterate(query)], query).toEqual(reference(index, query));
    }
  });
});

describe('the suggester after a write', () => {
  // Every answer, in order, with what each offers.
  const answers = (index: ReturnType<typeof build_note_index>, query: string) =>
    [...index.suggest.iterate(query)].map((c) => ({ label: c.label, key: c.key, timestamp: c.timestamp, item: { ...c.item } }));
  const start = [
    daily('Daily/2025-03-02.md', '- 09:00 Garden plan ^tm-1\n- 09:00 garden PLAN\n- 10:00 [[Roadmap]]\n- 10:30 [[Daily/2025-03-01#^tm-7|Seed link]]\n'),
    daily('Daily/2025-03-01.md', '- 09:00 Seed list ^tm-7\n- 09:00 Garden tools\n'),
    note('n/Roadmap.md', { modified: 5 }),
    note('n/Garden plan.md', { modified: 5 }),
    note('n/Seeds.md', { modified: 5 }),
    note('m/Seeds.md', { modified: 5 }),
  ];
  const at = (docs: Doc[], path: string) => docs.find((d) => d.path === path)!;
  // Each write answers one doc again, which the page puts first.
  const writes: Array<[string, (docs: Doc[]) => Doc]> = [
    ['a note touched, same title', (docs) => ({ ...at(docs, 'n/Roadmap.md'), rev: 'w1' })],
    ['a note at a tie moved before the others', (docs) => ({ ...at(docs, 'n/Garden plan.md'), rev: 'w2' })],
    ['an entry added that repeats a note', (docs) => ({ ...at(docs, 'Daily/2025-03-01.md'), daily: '- 09:00 Seed list ^tm-7\n- 09:00 Garden tools\n- 11:00 Roadmap\n' })],
    ['the block a link leads to removed', (docs) => ({ ...at(docs, 'Daily/2025-03-01.md'), daily: '- 09:00 Seed list\n- 09:00 Garden tools\n' })],
    ['the block given back, twice', (docs) => ({ ...at(docs, 'Daily/2025-03-01.md'), daily: '- 09:00 Seed list ^tm-7\n- 09:10 Seed again ^tm-7\n' })],
    ['a note newer than all', (docs) => ({ ...at(docs, 'n/Seeds.md'), modified: 9e12 })],
    ['a note of a shared name', (docs) => ({ ...at(docs, 'm/Seeds.md'), rev: 'w3' })],
    ['links rewritten', (docs) => ({ ...at(docs, 'Daily/2025-03-02.md'), daily: '- 10:00 [[Seeds]]\n- 10:10 [[Garden plan|Garden]]\n' })],
  ];
  it('answers as an index built anew, write after write', () => {
    let docs = start;
    let index = build_note_index(docs);
    index.suggest;
    for (const [what, write] of writes) {
      const doc = write(docs);
      docs = [doc, ...docs.filter((d) => d.path !== doc.path)];
      index = build_note_index(docs, index);
      const fresh = build_note_index(docs);
      for (const query of ['garden', 'seed', 'road', 'plan', 'link', 'ee']) {
        expect(answers(index, query), `${what}: ${query}`).toEqual(answers(fresh, query));
      }
    }
  });

  it('is built anew when docs come, go or change order', () => {
    const index = build_note_index(start);
    index.suggest;
    for (const docs of [start.slice(1), [...start, note('n/New garden.md')], [...start].reverse()]) {
      expect(answers(build_note_index(docs, index), 'garden')).toEqual(answers(build_note_index(docs), 'garden'));
    }
  });
});

function build_link_suggester_of(docs: Doc[]) {
  return build_note_index(docs).suggest;
}

describe('suggestion_link_text', () => {
  const docs = [note('A/Plan.md'), note('B/Plan.md'), note('Solo.md')];
  const index = build_note_index([...docs, daily('Daily/2025-03-01.md', '- 09:00 Seed [x] | y ^tm-1\n- 09:05 bare\n')]);
  const candidate = (id: string, label: string) => ({ label, item: index.all.get(id)!, key: suggestion_key(label), timestamp: 0 });

  it.each([
    ['a note under its own title', candidate('Solo.md', 'Solo'), '[[Solo]]'],
    ['a note under another label', candidate('Solo.md', 'so [lo] | x'), '[[Solo|so ［lo］ ｜ x]]'],
    ['a note whose name is shared', candidate('A/Plan.md', 'Plan'), '[[A/Plan]]'],
    ['a daily entry by its block id', candidate('Daily/2025-03-01.md:: ^tm-1', 'Seed [x] | y'), '[[Daily/2025-03-01#^tm-1|Seed ［x］ ｜ y]]'],
  ])('%s', (_, c, expected) => {
    expect(suggestion_link_text(docs, c)).toEqual({ ok: true, value: expected });
  });

  it('fails for a daily entry without a block id', () => {
    resolve_language('en');
    expect(suggestion_link_text(docs, candidate('Daily/2025-03-01.md::09:05', 'bare'))).toEqual({
      ok: false,
      error: 'Couldn’t find the original block ID.',
    });
  });
});
