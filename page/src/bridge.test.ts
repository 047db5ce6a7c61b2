import { afterEach, describe, expect, it } from 'vitest';
import { invoke, listen, setPageInterface, type PageInterface } from './bridge';

// An in-memory native side: answers from a table, failures as plain strings.
function fakeShell(answers: Record<string, (args: object) => unknown>) {
  const calls: Array<[string, object]> = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const shell: PageInterface = {
    invoke(cmd, args) {
      calls.push([cmd, args]);
      const answer = answers[cmd];
      if (!answer) return Promise.reject(`Command ${cmd} not found`);
      try {
        return Promise.resolve(answer(args));
      } catch (failure) {
        return Promise.reject(failure);
      }
    },
    listen(event, handler) {
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      set.add(handler);
      return Promise.resolve(() => set.delete(handler));
    },
  };
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h(payload));
  return { shell, calls, emit };
}

afterEach(() => {
  setPageInterface(undefined);
  delete globalThis.__QUILLNEST__;
});

describe('invoke', () => {
  it('passes the command and its arguments and resolves with the answer', async () => {
    const { shell, calls } = fakeShell({ read: (args) => ({ echoed: args }) });
    setPageInterface(shell);
    await expect(invoke('read', { root: '/n', path: 'a.md' })).resolves.toEqual({
      echoed: { root: '/n', path: 'a.md' },
    });
    await invoke('read');
    expect(calls).toEqual([
      ['read', { root: '/n', path: 'a.md' }],
      ['read', {}],
    ]);
  });

  it('rejects with the failure value unchanged, whether rejected or thrown', async () => {
    const { shell } = fakeShell({});
    setPageInterface(shell);
    await expect(invoke('nope')).rejects.toBe('Command nope not found');
    setPageInterface({ ...shell, invoke: () => { throw null; } });
    await expect(invoke('compose_report')).rejects.toBeNull();
  });

  it('uses the injected interface, and rejects when there is none', async () => {
    await expect(invoke('read')).rejects.toThrow('page interface is missing');
    globalThis.__QUILLNEST__ = fakeShell({ read: () => 'injected' }).shell;
    await expect(invoke('read')).resolves.toBe('injected');
  });
});

describe('listen', () => {
  it('delivers payloads until unlistened', async () => {
    const { shell, emit } = fakeShell({});
    setPageInterface(shell);
    const seen: unknown[] = [];
    const unlisten = await listen('vault-change', (payload) => seen.push(payload));
    emit('vault-change', 1);
    emit('settings-change', 2);
    unlisten();
    emit('vault-change', 3);
    expect(seen).toEqual([1]);
  });
});
