// The page interface the shell injects (src/shell/gtk/page_interface.js), run against a
// fake message channel: plain answers and failures, answers carried in parts, and kept
// snapshot answers rebuilt from their differences, in the order they arrive.
import { describe, expect, it } from 'vitest';
import source from '../../src/shell/gtk/page_interface.js?raw';

type Reply = Record<string, unknown> | null;
type Message = Record<string, unknown>;

interface Injected {
  invoke(cmd: string, args?: object): Promise<unknown>;
}

// Runs the script in a window of its own; `answer` plays the native side.
function inject(answer: (message: Message) => Reply | Promise<Reply>) {
  const posted: Message[] = [];
  const window: Record<string, unknown> = {
    webkit: {
      messageHandlers: {
        quillnest: {
          postMessage: (message: Message) => {
            posted.push(message);
            return Promise.resolve(answer(message));
          },
        },
      },
    },
  };
  const script = source
    .replace('__QUILLNEST_KEY__', '"k3y"')
    .replace('__QUILLNEST_HANDLER__', '"quillnest"')
    .replace('__QUILLNEST_DISPATCH__', '"__DISPATCH__"');
  new Function('window', script)(window);
  return { page: window.__QUILLNEST__ as Injected, posted };
}

const plain = (ok: boolean, value: unknown): Reply => ({ ok, json: JSON.stringify(value) });

interface Meta {
  number: number;
  base: number;
  same: boolean;
  frame: unknown;
  key: string | null;
  ops: Array<number | [number, number]>;
}

function carried(meta: Meta, chunks: unknown[][], id = 7): Reply {
  const carry = JSON.stringify({ ...meta, chunks: chunks.length });
  return chunks.length ? { ok: true, carry, chunk: JSON.stringify(chunks[0]), id } : { ok: true, carry };
}

const doc = (n: number, excerpt = `note ${n}`) => ({ path: `n${n}.md`, rev: `r${n}`, modified: n, tags: ['a'], excerpt });
const snapshot = (docs: unknown[], skipped = 0) => ({ root: '/notes', docs, skipped });
const frame = (skipped = 0) => ({ root: '/notes', docs: [], skipped });

describe('plain answers', () => {
  it('carries the key, parses answers and failures, and keeps a failure value as it is', async () => {
    const replies: Record<string, Reply> = {
      read: plain(true, ['text', 'rev']),
      save: plain(false, 'The notes folder changed. This action was canceled.'),
      compose_report: plain(false, null),
      broken: null,
    };
    const { page, posted } = inject((m) => replies[m.cmd as string]);
    await expect(page.invoke('read', { path: 'a.md' })).resolves.toEqual(['text', 'rev']);
    await expect(page.invoke('save')).rejects.toBe('The notes folder changed. This action was canceled.');
    await expect(page.invoke('compose_report')).rejects.toBeNull();
    await expect(page.invoke('broken')).rejects.toBeNull();
    expect(posted.slice(0, 2)).toEqual([
      { key: 'k3y', cmd: 'read', args: { path: 'a.md' } },
      { key: 'k3y', cmd: 'save', args: {} },
    ]);
  });
  it('sends bytes as a mark of their own, never as an object of their indices', async () => {
    const { page, posted } = inject(() => plain(true, null));
    await page.invoke('login', new Uint8Array([1, 2]));
    await page.invoke('login', new Uint8Array([1, 2]).buffer);
    expect(posted).toEqual([
      { key: 'k3y', cmd: 'login', bytes: true },
      { key: 'k3y', cmd: 'login', bytes: true },
    ]);
  });
});

describe('answers carried in parts', () => {
  it('pulls the chunks one by one and rebuilds the value with its keys in order', async () => {
    const docs = [doc(3), doc(2), doc(1)];
    const chunks = [[docs[0], docs[1]], [docs[2]]];
    const { page, posted } = inject((m) => {
      if (m.cmd === 'focus_log') return carried({ number: 0, base: 0, same: false, frame: [], key: null, ops: [3] }, chunks);
      if (m.cmd) return carried({ number: 0, base: 0, same: false, frame: frame(2), key: 'docs', ops: [3] }, chunks);
      return { ok: true, chunk: JSON.stringify(chunks[m.index as number]) };
    });
    const value = await page.invoke('read');
    expect(JSON.stringify(value)).toBe(JSON.stringify(snapshot(docs, 2)));
    expect(posted[1]).toEqual({ key: 'k3y', pull: 7, index: 1 });
    expect(await page.invoke('focus_log')).toEqual(docs);
  });

  it('fails with the native text when a chunk cannot be had', async () => {
    const { page } = inject((m) =>
      m.cmd
        ? carried({ number: 0, base: 0, same: false, frame: [], key: null, ops: [2] }, [[1], [2]])
        : plain(false, 'The answer could not be carried to the page.'),
    );
    await expect(page.invoke('read')).rejects.toBe('The answer could not be carried to the page.');
  });
});

describe('kept snapshot answers', () => {
  it('rebuilds each answer from the kept one, and an unchanged one is the kept value itself', async () => {
    const first = [doc(3), doc(2), doc(1)];
    const edited = doc(2, 'edited');
    const replies: Reply[] = [
      carried({ number: 1, base: 0, same: false, frame: frame(), key: 'docs', ops: [3] }, [first]),
      carried({ number: 2, base: 1, same: true, frame: null, key: null, ops: [] }, []),
      // n2 edited and moved first, n1 deleted, n4 new at the end.
      carried({ number: 3, base: 2, same: false, frame: frame(1), key: 'docs', ops: [1, [0, 1], 1] }, [[edited, doc(4)]]),
    ];
    let next = 0;
    const { page } = inject((m) => (m.cmd ? replies[next++] : null));
    const a = await page.invoke('open_root', { mode: 'last' });
    const b = await page.invoke('snapshot', { force: false });
    const c = (await page.invoke('snapshot', { force: false })) as ReturnType<typeof snapshot>;
    expect(JSON.stringify(a)).toBe(JSON.stringify(snapshot(first)));
    expect(b).toBe(a);
    expect(JSON.stringify(c)).toBe(JSON.stringify(snapshot([edited, doc(3), doc(4)], 1)));
    expect(c.docs[1]).toBe((a as ReturnType<typeof snapshot>).docs[0]);
  });

  it('rebuilds answers in the order they arrived, even when an earlier one is still pulling', async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const replies: Reply[] = [
      carried({ number: 1, base: 0, same: false, frame: frame(), key: 'docs', ops: [2] }, [[doc(2)], [doc(1)]]),
      carried({ number: 2, base: 1, same: false, frame: frame(), key: 'docs', ops: [[1, 1]] }, []),
    ];
    let next = 0;
    const { page } = inject(async (m) => {
      if (m.cmd) return replies[next++];
      await held;
      return { ok: true, chunk: JSON.stringify([doc(1)]) };
    });
    const first = page.invoke('snapshot');
    const second = page.invoke('snapshot');
    await new Promise((resolve) => setTimeout(resolve, 10));
    release();
    expect(JSON.stringify(await first)).toBe(JSON.stringify(snapshot([doc(2), doc(1)])));
    expect(JSON.stringify(await second)).toBe(JSON.stringify(snapshot([doc(1)])));
  });

  it('out of step with the native side: fails, asks it to forget, and takes the next whole answer', async () => {
    const replies: Reply[] = [
      carried({ number: 5, base: 4, same: true, frame: null, key: null, ops: [] }, []),
      carried({ number: 6, base: 0, same: false, frame: frame(), key: 'docs', ops: [1] }, [[doc(1)]]),
    ];
    let next = 0;
    const { page, posted } = inject((m) => (m.cmd ? replies[next++] : plain(true, null)));
    await expect(page.invoke('snapshot')).rejects.toBe('The answer could not be carried to the page.');
    expect(posted).toContainEqual({ key: 'k3y', forget: true });
    expect(JSON.stringify(await page.invoke('snapshot'))).toBe(JSON.stringify(snapshot([doc(1)])));
  });
});
