import { afterEach, describe, expect, it, vi } from 'vitest';
import { TrailingWrite } from './coalesce';
import { highlight_parts } from './highlight';

describe('highlight_parts', () => {
  it.each([
    ['every place, in any case', 'Trip and TRIP', 'trip', [['Trip', true], [' and ', false], ['TRIP', true]]],
    ['markup stays text', '<b>x</b>', 'b', [['<', false], ['b', true], ['>x</', false], ['b', true], ['>', false]]],
    ['no query', 'abc', ' ', [['abc', false]]],
    ['no place', 'abc', 'z', [['abc', false]]],
    ['a text whose lower case changes length', 'İstanbul', 'stan', [['İ', false], ['stan', true], ['bul', false]]],
  ])('%s', (_, text, query, expected) => {
    expect(highlight_parts(text, query).map((p) => [p.text, p.hit])).toEqual(expected);
  });
});

describe('TrailingWrite', () => {
  afterEach(() => vi.useRealTimers());

  it('writes a burst of values once, the last one, and flushes on demand', () => {
    vi.useFakeTimers();
    const written: string[] = [];
    const write = new TrailingWrite<string>((v) => written.push(v), 300);
    for (const colour of ['#111111', '#222222', '#333333']) {
      write.push(colour);
      vi.advanceTimersByTime(100);
    }
    expect(written).toEqual([]);
    vi.advanceTimersByTime(300);
    expect(written).toEqual(['#333333']);
    write.push('#444444');
    write.flush();
    write.flush();
    vi.advanceTimersByTime(1000);
    expect(written).toEqual(['#333333', '#444444']);
    write.push('#555555');
    write.cancel();
    vi.advanceTimersByTime(1000);
    expect(written).toHaveLength(2);
  });
});
