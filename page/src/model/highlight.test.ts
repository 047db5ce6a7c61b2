import { afterEach, describe, expect, it, vi } from 'vitest';
import { PacedWrite } from './coalesce';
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

describe('PacedWrite', () => {
  afterEach(() => vi.useRealTimers());

  it('a drag writes once per quiet period, the latest value each time, and the last one at the end', () => {
    vi.useFakeTimers();
    const written: string[] = [];
    const write = new PacedWrite<string>((v) => written.push(v), 300);
    for (let step = 0; step < 10; step++) {
      write.push(`#00000${step}`);
      vi.advanceTimersByTime(100);
    }
    expect(written).toEqual(['#000002', '#000005', '#000008']);
    vi.advanceTimersByTime(300);
    expect(written).toEqual(['#000002', '#000005', '#000008', '#000009']);
    vi.advanceTimersByTime(1000);
    expect(written).toHaveLength(4);
  });

  it('flush writes a waiting value at once and only once; cancel drops it', () => {
    vi.useFakeTimers();
    const written: string[] = [];
    const write = new PacedWrite<string>((v) => written.push(v), 300);
    write.push('#444444');
    write.flush();
    write.flush();
    vi.advanceTimersByTime(1000);
    expect(written).toEqual(['#444444']);
    write.push('#555555');
    write.cancel();
    vi.advanceTimersByTime(1000);
    expect(written).toEqual(['#444444']);
  });
});
