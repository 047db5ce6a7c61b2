// The page interface, injected at document start into the program's own page: invoke a
// command, listen to events. Calls carry the run's key. Answers arrive as JSON text and
// are parsed here; a large one arrives in parts (see answer_carriage.h) and is rebuilt
// here into exactly the value its JSON denotes. A snapshot answer that is identical to
// the one kept from before is that same value: callers must not change answers.
(() => {
  const key = __QUILLNEST_KEY__;
  const channel = window.webkit.messageHandlers[__QUILLNEST_HANDLER__];
  const post = channel.postMessage.bind(channel);
  const lost = 'The answer could not be carried to the page.';
  const pulls_ahead = 4;

  // The kept snapshot answer, {number, value}, as the native side keeps it; answers that
  // build on it are rebuilt one after another, in the order they arrived.
  let kept = null;
  let keptTurn = Promise.resolve();

  // A task boundary: rendering and input may run before the rest.
  const turn = () =>
    new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });

  const failure = (r) => (r && typeof r.json === 'string' ? JSON.parse(r.json) : null);

  const pull = (id, index) =>
    post({ key, pull: id, index }).then((r) => {
      if (r && r.ok && typeof r.chunk === 'string') return r.chunk;
      throw r && typeof r.json === 'string' ? failure(r) : lost;
    });

  const rebuild = async (meta, id, first) => {
    let base = null;
    if (meta.base) {
      if (!kept || kept.number !== meta.base) throw lost;
      base = kept.value;
    }
    if (meta.same) {
      kept = { number: meta.number, value: base };
      return base;
    }
    // One chunk parsed at a time, the page given its turn to draw in between, while the
    // next few are already on their way: each pull is a round trip through both
    // processes' main loops, which would otherwise stand idle in turn.
    const fresh = [];
    const coming = [];
    const ask = (i) => {
      if (i >= meta.chunks) return;
      coming[i] = pull(id, i);
      coming[i].catch(() => {});
    };
    for (let i = 1; i <= pulls_ahead; i++) ask(i);
    for (let i = 0; i < meta.chunks; i++) {
      const text = i === 0 ? first : await coming[i];
      coming[i] = null;
      if (i > 0) ask(i + pulls_ahead);
      for (const item of JSON.parse(text)) fresh.push(item);
      if (i + 1 < meta.chunks) await turn();
    }
    const from = base === null ? null : meta.key === null ? base : base[meta.key];
    const items = [];
    let next = 0;
    for (const op of meta.ops) {
      if (typeof op === 'number') for (let n = 0; n < op; n++) items.push(fresh[next++]);
      else for (let n = 0; n < op[1]; n++) items.push(from[op[0] + n]);
    }
    let value = items;
    if (meta.key !== null) {
      value = meta.frame;
      Object.defineProperty(value, meta.key, { value: items, writable: true, enumerable: true, configurable: true });
    }
    if (meta.number) kept = { number: meta.number, value };
    return value;
  };

  // The benchmarks time the first carried answer's arrival.
  let carriedOnce = false;
  const carried = (r) => {
    if (!carriedOnce) performance.mark('quillnest:carry-first-part');
    carriedOnce = true;
    const meta = JSON.parse(r.carry);
    if (!meta.number) return rebuild(meta, r.id, r.chunk);
    const turn = keptTurn.then(() => rebuild(meta, r.id, r.chunk)).catch((error) => {
      // Out of step with the native side: start again from a whole answer.
      kept = null;
      post({ key, forget: true }).catch(() => {});
      throw error;
    });
    keptTurn = turn.catch(() => {});
    return turn;
  };

  // Bytes cross the channel as a plain object of their indices: they are sent as a mark
  // of their own, which the native side refuses for every key a command reads.
  const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);
  const call = (cmd, args) =>
    post(isBytes(args) ? { key, cmd, bytes: true } : { key, cmd, args: args === undefined ? {} : args }).then((r) => {
      if (r && r.ok && typeof r.carry === 'string') return carried(r);
      if (r && r.ok) return JSON.parse(r.json);
      throw failure(r);
    });

  const handlers = new Map();
  let next = 1;
  Object.defineProperty(window, __QUILLNEST_DISPATCH__, {
    value: (event, ids, payload) => {
      for (const id of ids) {
        const entry = handlers.get(id);
        if (entry && entry.event === event)
          try {
            entry.handler(payload);
          } catch (e) {
            console.error(e);
          }
      }
    },
  });
  Object.defineProperty(window, '__QUILLNEST__', {
    value: Object.freeze({
      invoke: call,
      listen: async (event, handler) => {
        const id = next++;
        handlers.set(id, { event, handler });
        await call('plugin:event|listen', { event, handler: id });
        return async () => {
          handlers.delete(id);
          await call('plugin:event|unlisten', { event, eventId: id });
        };
      },
    }),
  });
})();
