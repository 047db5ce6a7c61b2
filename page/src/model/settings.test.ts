import { beforeAll, describe, expect, it } from 'vitest';
import { resolve_language } from '../i18n/messages';
import { default_settings, json_object_keys, read_settings, settings_text } from './settings';

beforeAll(() => {
  resolve_language('en');
});

const read = (text: string) => {
  const result = read_settings(text);
  if (!result.ok) throw new Error(result.error);
  return result.value;
};

describe('read_settings', () => {
  it('reads a missing file ("{}") as the defaults, without a migration', () => {
    expect(read('{}')).toEqual({ config: default_settings(), migration: null });
  });

  it.each([
    ['a list at the top', '[1]', 'Couldn’t read the Quillnest settings file.'],
    ['null at the top', 'null', 'Couldn’t read the Quillnest settings file.'],
    ['groups that are an object', '{"groups":{}}', 'Invalid tag group settings. The original file was kept.'],
    ['a group without a tag list', '{"groups":[{"name":"a"}]}', 'Invalid tag group settings. The original file was kept.'],
    ['a group tag that is a number', '{"groups":[{"name":"a","tags":[1]}]}', 'Invalid tag group settings. The original file was kept.'],
    ['registered tags holding a number', '{"registeredTags":["a",2]}', 'Invalid tag list. The original file was kept.'],
  ])('refuses %s', (_, text, error) => {
    expect(read_settings(text)).toEqual({ ok: false, error });
  });

  it('refuses text that is no JSON with the reader’s message', () => {
    const result = read_settings('{"a":');
    expect(result.ok).toBe(false);
    expect(result.ok ? '' : result.error).toMatch(/JSON/);
  });

  it.each([
    [
      'groups without registered tags',
      '{"pins":[],"groups":[{"name":"Work","tags":["a","b"]}]}',
      '{\n  "pins": [],\n  "groups": [\n    {\n      "name": "Work",\n      "tags": [\n        "a",\n        "b"\n      ]\n    }\n  ],\n  "registeredTags": [\n    "a",\n    "b"\n  ]\n}',
    ],
    ['an empty group list without registered tags', '{"groups":[]}', '{\n  "groups": [],\n  "registeredTags": []\n}'],
    [
      'a group with the reserved name',
      '{"registeredTags":["a"],"groups":[{"name":"未分類標籤組","tags":["b"]}]}',
      '{\n  "registeredTags": [\n    "a",\n    "b"\n  ],\n  "groups": []\n}',
    ],
  ])('migrates %s once', (_, text, migration) => {
    const { config, migration: written } = read(text);
    expect(written).toBe(migration);
    // What the migration writes reads back without another one.
    expect(read(written!)).toEqual({ config, migration: null });
  });

  it.each([
    ['registered tags and groups', '{"registeredTags":["a"],"groups":[{"name":"W","tags":["b"]}]}'],
    ['no groups at all', '{"registeredTags":["a"]}'],
    ['groups null', '{"groups":null}'],
  ])('does not migrate %s', (_, text) => {
    expect(read(text).migration).toBeNull();
  });

  it('puts group tags into the registry, each once, and keeps unknown keys', () => {
    const { config } = read(
      '{"x":{"deep":[1]},"registeredTags":["a","b"],"groups":[{"name":"W","tags":["b","c"],"extra":1}],' +
        '"pins":["p",3],"tagColors":{"a":"#ABCDEF","b":"#abc"},"dailyFolder":null,"dailyHistory":["Old",1]}',
    );
    expect(config).toEqual({
      x: { deep: [1] },
      registeredTags: ['a', 'b', 'c'],
      groups: [{ name: 'W', tags: ['b', 'c'] }],
      pins: ['p'],
      tagColors: { a: '#abcdef' },
      dailyFolder: 'Daily',
      dailyHistory: ['Old'],
    });
  });
});

describe('settings_text', () => {
  it('keeps the file’s key order, then adds the known keys it lacks in their order', () => {
    const source = '{"zeta": 1, "pins": ["p"], "10": "ten", "alpha": true}';
    const { config } = read(source);
    expect(json_object_keys(settings_text(config, source))).toEqual([
      'zeta',
      'pins',
      '10',
      'alpha',
      'registeredTags',
      'groups',
      'tagColors',
      'dailyFolder',
      'dailyHistory',
    ]);
  });

  it('writes two-space JSON with non-ASCII text unescaped, and new keys last', () => {
    const text = settings_text({ ...default_settings(), dailyFolder: '日記', more: { a: [] } }, '{}');
    expect(text).toBe(
      '{\n  "registeredTags": [],\n  "groups": [],\n  "pins": [],\n  "tagColors": {},\n  "dailyFolder": "日記",\n  "dailyHistory": [],\n  "more": {\n    "a": []\n  }\n}',
    );
    expect(JSON.parse(text)).toEqual({ ...default_settings(), dailyFolder: '日記', more: { a: [] } });
  });

  it('keeps a repeated key once, at its first place, with the value read last', () => {
    const source = '{"x": 1, "pins": [], "x": 2}';
    const text = settings_text(read(source).config, source);
    expect(json_object_keys(text).slice(0, 2)).toEqual(['x', 'pins']);
    expect(JSON.parse(text).x).toBe(2);
  });

  it('keeps a "__proto__" key as an ordinary key', () => {
    const source = '{"__proto__": {"polluted": true}}';
    const { config } = read(source);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(json_object_keys(settings_text(config, source))[0]).toBe('__proto__');
    expect(JSON.parse(settings_text(config, source)).__proto__).toEqual({ polluted: true });
  });
});

describe('json_object_keys', () => {
  it.each([
    ['{}', []],
    [' { "a" : "x\\"}," , "b":[{"c":1},"]"], "d\\u0041": null, "e": -1.5e3 } ', ['a', 'b', 'dA', 'e']],
    ['[1]', []],
    ['{"a":1', ['a']],
  ])('%s', (text, keys) => {
    expect(json_object_keys(text)).toEqual(keys);
  });
});
