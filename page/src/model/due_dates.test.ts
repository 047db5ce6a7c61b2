import { describe, expect, it } from 'vitest';
import { scan_due_dates } from './due_dates';
import { build_note_index } from './note_index';
import { build_timeline } from './timeline';
import { daily } from './test_docs';
import { use_time_zone } from './test_zone';

use_time_zone('Asia/Taipei');

describe('scan_due_dates', () => {
  it.each([
    ['emoji marker after words', 'pay rent 📅 2025-03-07', ['2025-03-07']],
    ['each emoji, with a variation selector and "[["', '📆2025/3/7 🗓️ [[2025-03-08]] 📅\t2025.3.9', ['2025-03-07', '2025-03-08', '2025-03-09']],
    ['spaces twice after a marker', '📅 2025 3 7', ['2025-03-07']],
    ['mixed separators need 月', '📅 2025-3/7', []],
    ['slashes without a marker', 'see 2025/3/7', []],
    ['月 counts without a marker', '2025年3月7日 and 2025 年 4 月 8 日 and 2025-5月9', ['2025-03-07', '2025-04-08', '2025-05-09']],
    ['full width digits and ideographic spaces', '２０２５年３月７日　📅　２０２５-０３-０８', ['2025-03-07', '2025-03-08']],
    ['">" before the year', 'due >2025-03-07, again >2025-03-07', ['2025-03-07']],
    ['">" of an operator or a range', 'x>=2025-03-07 a->2025-03-08 \\>2025-03-09 5>2025-03-10', []],
    ['">" before a file name', 'open >2025-03-07.md or >2025-03-08.TXT', []],
    ['">" before a dotted word is still a date', '>2025-03-07.mdx', ['2025-03-07']],
    ['not a calendar day', '📅 2025-02-30 📅 1899-12-31 📅 2025-13-01', []],
    ['inside a longer number or range', '📅 2025-03-071 12025年3月7日 2025年3月7.5 2025年3月7-8', []],
    ['inline code, URLs and link targets', '`📅 2025-03-07` https://x.y/📅2025-03-08 [a](📅2025-03-09)', []],
    ['fenced lines', '```\n📅 2025-03-07\n~~~\n📅 2025-03-08\n```\n📅 2025-03-09', ['2025-03-09']],
    ['in order of first appearance', '📅 2025-03-09 📅 2025-03-07 📅 2025-03-09', ['2025-03-09', '2025-03-07']],
    ['no marker character at all', '2025-03-07', []],
  ])('%s', (_, body, expected) => {
    expect(scan_due_dates(body)).toEqual(expected);
  });
});

describe('build_timeline', () => {
  it('files entries under their due days and lists every real day', () => {
    const index = build_note_index([
      daily('Daily/2025-03-01.md', '- 09:00 a 📅 2025-03-07\n- 10:00 b 📅 2025-03-07 📅 2025-02-01\n'),
      daily('Daily/2025-03-02.md', '- 08:00 c 2025年3月7日\n'),
      daily('Daily/2025-13-40.md', '- 08:00 d\n'),
    ]);
    const timeline = build_timeline(index.days);
    expect(timeline.dueByDay.get('2025-03-07')!.map((e) => e.title.slice(0, 1))).toEqual(['c', 'b', 'a']);
    expect(timeline.dueByDay.get('2025-02-01')!.length).toBe(1);
    expect(timeline.dates).toEqual(['2025-02-01', '2025-03-01', '2025-03-02', '2025-03-07']);
  });

  it('after a write, reads the written day anew and keeps what the other days name', () => {
    const docs = [
      daily('Daily/2025-03-01.md', '- 09:00 a 📅 2025-03-07\n'),
      daily('Daily/2025-03-02.md', '- 08:00 c 📅 2025-03-09\n'),
    ];
    const before = build_note_index(docs);
    build_timeline(before.days);
    const written = daily('Daily/2025-03-02.md', '- 08:00 c 📅 2025-03-08\n- 09:00 e 📅 2025-03-07\n');
    const timeline = build_timeline(build_note_index([written, docs[0]], before).days);
    expect(timeline.dueByDay.get('2025-03-07')!.map((e) => e.title.slice(0, 1))).toEqual(['e', 'a']);
    expect(timeline.dueByDay.get('2025-03-08')!.map((e) => e.title.slice(0, 1))).toEqual(['c']);
    expect(timeline.dueByDay.has('2025-03-09')).toBe(false);
    expect(timeline.dates).toEqual(['2025-03-01', '2025-03-02', '2025-03-07', '2025-03-08']);
  });
});
