import { describe, expect, it } from 'vitest';
import { WriteQueue } from './queue';
import { deferred } from './test_support';

describe('WriteQueue', () => {
  it('runs each job only after the one before it settled, and a failure does not stop the next', async () => {
    const queue = new WriteQueue();
    const first = deferred<string>();
    const started: string[] = [];
    const a = queue.enqueue(() => {
      started.push('a');
      return first.promise;
    });
    const b = queue.enqueue(() => {
      started.push('b');
      throw 'disk full';
    });
    const c = queue.enqueue(async () => {
      started.push('c');
      return 3;
    });
    await Promise.resolve();
    expect(started).toEqual(['a']);
    first.reject('The notes folder changed. This action was canceled.');
    await expect(a).rejects.toBe('The notes folder changed. This action was canceled.');
    await expect(b).rejects.toBe('disk full');
    await expect(c).resolves.toBe(3);
    expect(started).toEqual(['a', 'b', 'c']);
  });

  it('is idle only once every job queued before has settled, and never rejects', async () => {
    const queue = new WriteQueue();
    const slow = deferred<void>();
    const failing = queue.enqueue(() => slow.promise);
    let idle = false;
    const waiting = queue.idle().then(() => {
      idle = true;
    });
    await Promise.resolve();
    expect(idle).toBe(false);
    slow.reject(new Error('no'));
    await expect(failing).rejects.toThrow('no');
    await waiting;
    expect(idle).toBe(true);
  });
});
