import { describe, expect, it, vi } from 'vitest';
vi.stubEnv('TZ', 'Asia/Taipei');
import { daily, deferred, folder_answers, note, started, use_fake_clock, type Answer } from './test_support';

// Noon of 2025-03-10 in Taipei, on fake timers.
use_fake_clock(new Date(2025, 2, 10, 12, 0, 0));

const conflict = 'Settings changed elsewhere. Your changes weren’t saved. Close Settings and try again.';

// The settings file as the native side keeps it: reads answer the text, writes check the
// expected text (or the migration's old text) the way the native side does.
interface SettingsFile {
  text: string;
  writes: Array<Record<string, unknown>>;
  answer: Answer;
}

function settings_file(initial: string): SettingsFile {
  const file: SettingsFile = {
    text: initial,
    writes: [] as Array<Record<string, unknown>>,
    answer: (args) => {
      if (args.json === undefined) return file.text;
      file.writes.push(args);
      if (args.migrationFrom !== undefined) {
        if (args.migrationFrom !== file.text) return Promise.reject('Settings changed elsewhere. Reopen your notes folder.');
      } else if (args.expected !== file.text) {
        return Promise.reject(conflict);
      }
      file.text = args.json as string;
      return file.text;
    },
  };
  return file;
}

async function with_settings(initial: string, docs = [note('a.md')], extra: Record<string, Answer> = {}) {
  const file = settings_file(initial);
  const { store, page } = await started(folder_answers(docs, { settings: file.answer, ...extra }));
  return { store, page, file };
}

describe('loadSettings on opening a folder', () => {
  it('reads a missing file as the defaults, without a write', async () => {
    const { store, file } = await with_settings('{}');
    expect(store.config).toEqual({ registeredTags: [], groups: [], pins: [], tagColors: {}, dailyFolder: 'Daily', dailyHistory: [] });
    expect(store.settingsSource).toBe('{}');
    expect(file.writes).toEqual([]);
  });

  it('migrates old tag groups once, directly, and keeps the written text as the source', async () => {
    const old = '{"x":1,"groups":[{"name":"W","tags":["a"]},{"name":"未分類標籤組","tags":["b"]}]}';
    const { store, file } = await with_settings(old);
    expect(file.writes).toHaveLength(1);
    expect(file.writes[0].migrationFrom).toBe(old);
    expect(file.writes[0].expected).toBeUndefined();
    expect(JSON.parse(file.text)).toEqual({ x: 1, groups: [{ name: 'W', tags: ['a'] }], registeredTags: ['a', 'b'] });
    expect(store.settingsSource).toBe(file.text);
    expect(store.config.registeredTags).toEqual(['a', 'b']);
    await store.syncSettings();
    await store.refresh();
    expect(file.writes).toHaveLength(1);
  });

  it('leaves the folder closed when the migration is refused', async () => {
    const file = settings_file('{"groups":[]}');
    const { store } = await started(
      folder_answers([], {
        settings: (args) => (args.json === undefined ? file.text : Promise.reject('Settings changed elsewhere. Reopen your notes folder.')),
      }),
    );
    expect(store.root).toBe('');
    expect(store.error).toBe('Settings changed elsewhere. Reopen your notes folder.');
  });

  it.each([
    ['{"registeredTags":[1]}', 'Invalid tag list. The original file was kept.'],
    ['{"groups":{}}', 'Invalid tag group settings. The original file was kept.'],
  ])('leaves the folder closed for %s, and writes nothing', async (text, message) => {
    const { store, file } = await with_settings(text);
    expect([store.root, store.error]).toEqual(['', message]);
    expect(file.writes).toEqual([]);
  });
});

describe('configure', () => {
  it('shows a change at once and writes changes one after another, each expecting the last text', async () => {
    const source = '{"zeta":true,"5":"five","pins":[]}';
    const { store, file } = await with_settings(source);
    const first = store.configure({ ...store.config, pins: ['a.md'] });
    expect(store.config.pins).toEqual(['a.md']);
    const second = store.configure({ ...store.config, dailyHistory: ['Old'] });
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(file.writes.map((w) => w.expected)).toEqual([source, file.writes[0].json]);
    expect(Object.keys(JSON.parse(file.text))).toEqual(['5', 'zeta', 'pins', 'registeredTags', 'groups', 'tagColors', 'dailyFolder', 'dailyHistory']);
    // The file keeps its own order, the numeric-looking key included.
    expect(file.text.indexOf('"zeta"')).toBeLessThan(file.text.indexOf('"5"'));
    expect(JSON.parse(file.text)).toMatchObject({ zeta: true, 5: 'five', pins: ['a.md'], dailyHistory: ['Old'] });
    expect(store.settingsSource).toBe(file.text);
  });

  it('rolls back a refused write, reports it and then shows the newer file', async () => {
    const { store, file } = await with_settings('{}');
    file.text = '{"registeredTags":["theirs"]}';
    const written = await store.configure({ ...store.config, registeredTags: ['mine'] });
    expect(written).toBe(false);
    expect(store.config.registeredTags).toEqual([]);
    expect(store.toast).toBe(conflict);
    await vi.advanceTimersByTimeAsync(400);
    expect(store.config.registeredTags).toEqual(['theirs']);
    expect(store.settingsSource).toBe(file.text);
  });

  it('leaves a newer change alone when an older write fails', async () => {
    const slow = deferred<unknown>();
    let calls = 0;
    const { store } = await with_settings('{}', [], {
      settings: (args) => (args.json === undefined ? '{}' : ++calls === 1 ? slow.promise : args.json),
    });
    const first = store.configure({ ...store.config, pins: ['a'] });
    const newer = { ...store.config, pins: ['b', 'a'] };
    const second = store.configure(newer);
    slow.reject('disk full');
    expect(await first).toBe(false);
    expect(store.config).toBe(newer);
    await second;
  });

  it('writes nothing for settings of a folder that was left before the write came up', async () => {
    const { store, file } = await with_settings('{}');
    const blocker = deferred<void>();
    void store.enqueue(() => blocker.promise);
    const write = store.configure({ ...store.config, pins: ['a.md'] });
    store.data = { ...store.data, root: '/other' };
    blocker.resolve();
    expect(await write).toBe(false);
    expect(file.writes).toEqual([]);
  });
});

describe('syncSettings', () => {
  it('re-reads a changed file, keeps the selected group by name and drops a gone pin filter', async () => {
    const { store, file, page } = await with_settings('{"registeredTags":["a","b"],"groups":[{"name":"G","tags":["b"]}]}');
    store.group = 0;
    store.pinFilter = 'a';
    file.text = '{"registeredTags":["b","c"],"groups":[{"name":"H","tags":["c"]},{"name":"G","tags":["b"]}]}';
    page.native.emit('settings-change');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.groupViews.map((g) => g.name)).toEqual(['H', 'G', 'Ungrouped']);
    expect([store.group, store.pinFilter]).toEqual([1, '']);
  });

  it('does not read while the tag groups editor is open', async () => {
    const { store, file, page } = await with_settings('{}');
    store.setPanel('groups');
    file.text = '{"registeredTags":["x"]}';
    const reads = page.native.commands('settings').length;
    await store.syncSettings();
    expect(page.native.commands('settings')).toHaveLength(reads);
    expect(store.tags).toEqual([]);
  });
});

describe('tag and pin members', () => {
  it('registerTags appends valid new names and writes nothing when there are none', async () => {
    const { store, file } = await with_settings('{"registeredTags":["a"]}');
    await store.registerTags(['2024', 'a', 'ffcc00x']);
    await store.registerTags(['2024', 'a']);
    expect(store.tags).toEqual(['a', 'ffcc00x']);
    expect(file.writes).toHaveLength(1);
  });

  it('pin puts a new pin first and unpins a pinned one; pins lists what the index knows, newest first', async () => {
    const docs = [note('old.md', { modified: 1, tags: ['t'] }), note('new.md', { modified: 5 }), daily('2025-03-10', '- 09:00:00 entry #x\n')];
    const { store } = await with_settings('{"pins":["gone.md"]}', docs);
    const entry = [...store.index.all.values()].find((e) => e.time !== '')!;
    await store.pin('old.md');
    await store.pin(entry.id);
    await store.pin('new.md');
    expect(store.config.pins).toEqual(['new.md', entry.id, 'old.md', 'gone.md']);
    expect(store.pins.map((e) => [e.id, e.tags])).toEqual([
      [entry.id, ['x']],
      ['new.md', []],
      ['old.md', []],
    ]);
    await store.pin(entry.id);
    expect(store.config.pins).toEqual(['new.md', 'old.md', 'gone.md']);
  });

  it('changeGroups from the editor selects the group and shows the tag columns', async () => {
    const { store } = await with_settings('{"registeredTags":["a","b"]}');
    store.setPanel('groups');
    store.pinFilter = 'b';
    expect(await store.changeGroups([{ name: 'G', tags: ['a'] }], ['a'], 0)).toBe(true);
    expect([store.group, store.mode, store.panel, store.pinFilter]).toEqual([0, 'tags', '', '']);
    expect(store.visibleTags).toEqual(['a']);
  });

  it('setTagColor stores lower case under the NFC form, and the default colour removes it', async () => {
    const { store, file } = await with_settings('{}');
    await store.setTagColor('cafe\u0301', '#F49991');
    expect(store.config.tagColors).toEqual({ 'caf\u00e9': '#f49991' });
    await store.setTagColor('caf\u00e9', '#ACADB5');
    expect(JSON.parse(file.text).tagColors).toEqual({});
  });

  it('showTagColor shows a colour on its way without writing it', async () => {
    const { store, file } = await with_settings('{}');
    store.showTagColor('a', '#123456');
    expect(store.config.tagColors).toEqual({ a: '#123456' });
    expect(file.writes).toEqual([]);
    await store.setTagColor('a', '#123456');
    expect(JSON.parse(file.text).tagColors).toEqual({ a: '#123456' });
  });

  it('setDailyFolder keeps earlier folders in the history, refreshes and tells where notes go', async () => {
    const { store, file, page } = await with_settings('{"dailyFolder":"Journal","dailyHistory":["Old","Daily"]}');
    const snapshots = page.native.commands('snapshot').length;
    expect(await store.setDailyFolder('Journal')).toBe(true);
    expect(file.writes).toEqual([]);
    expect(await store.setDailyFolder('Old')).toBe(true);
    expect(JSON.parse(file.text)).toMatchObject({ dailyFolder: 'Old', dailyHistory: ['Journal', 'Daily'] });
    expect(page.native.commands('snapshot').length).toBe(snapshots + 1);
    expect(store.toast).toBe('Daily notes will be saved in “Old”.');
  });
});
