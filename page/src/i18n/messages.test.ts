import { afterEach, describe, expect, it, vi } from 'vitest';
import { PageStore } from '../store/page_store';
import { install_fake_page, MemoryStorage, uninstall_fake_page } from '../store/test_support';
import { current_language, default_language, message_table, pick_language_text, resolve_language, translate } from './messages';

afterEach(() => {
  uninstall_fake_page();
  resolve_language('zh-Hant');
});

describe('resolve_language', () => {
  // The same cases as the native side's test of its preferred language (environment_test).
  it.each([
    ['en_US.UTF-8', 'en'],
    ['EN_us', 'en'],
    ['en', 'en'],
    ['en-GB', 'en'],
    ['C', 'en'],
    ['C.UTF-8', 'en'],
    ['POSIX', 'en'],
    ['', 'en'],
    ['ja_JP.UTF-8', 'en'],
    ['fr', 'en'],
    ['zhx', 'en'],
    ['zh', 'zh-Hant'],
    ['zh_TW.UTF-8', 'zh-Hant'],
    ['ZH-hk', 'zh-Hant'],
    ['zh_CN', 'zh-Hant'],
    ['zh-Hant-TW', 'zh-Hant'],
  ])('the system on "%s" gives %s', (system, resolved) => {
    expect(resolve_language('system', system)).toBe(resolved);
    expect(current_language()).toBe(resolved);
  });

  it.each([
    ['en', 'zh-TW', 'en'],
    ['zh-Hant', 'en-US', 'zh-Hant'],
  ])('the preference %s wins over the system on %s', (preference, system, resolved) => {
    expect(resolve_language(preference, system)).toBe(resolved);
    expect(current_language()).toBe(resolved);
  });

  it('marks the document language', () => {
    const root = { lang: 'zh-Hant' };
    vi.stubGlobal('document', { documentElement: root });
    resolve_language('en');
    expect(root.lang).toBe('en');
  });
});

describe('default_language', () => {
  it.each([
    ['nothing stored', {}, 'system'],
    ['a stored preference', { language: '"en"', height: '40' }, 'en'],
    ['a folder key and a height', { height: '50', 'tm:/notes:draft': '""' }, 'system'],
    ['an unknown stored value, nothing else', { language: '"fr"' }, 'system'],
    ['unrelated keys', { 'quillnest:tour:v1': 'true' }, 'system'],
  ])('%s', (_, items, expected) => {
    const storage = new MemoryStorage();
    for (const [key, value] of Object.entries(items)) storage.setItem(key, value);
    vi.stubGlobal('localStorage', storage);
    expect(default_language()).toBe(expected);
  });
});

describe('translate and pick_language_text', () => {
  it('give the English twin in English and the argument in Chinese', () => {
    resolve_language('en');
    expect(translate('已建立 ')).toBe('Created ');
    expect(translate('（未註冊）')).toBe(' (unavailable)');
    expect(translate('送出\u3000Enter')).toBe('Save\u3000Enter');
    expect(pick_language_text('今天', 'Today')).toBe('Today');
    resolve_language('zh-Hant');
    expect(translate('已建立 ')).toBe('已建立 ');
    expect(pick_language_text('今天', 'Today')).toBe('今天');
  });
});

// The argument texts of every `translate(…)` call in a source, up to its closing bracket.
function translate_arguments(text: string): string[] {
  const found: string[] = [];
  for (const call of text.matchAll(/\btranslate\(/g)) {
    let depth = 1;
    let quote = '';
    let at = call.index + call[0].length;
    const start = at;
    for (; at < text.length && depth > 0; at++) {
      const c = text[at];
      if (quote) {
        if (c === '\\') at++;
        else if (c === quote) quote = '';
      } else if (c === "'" || c === '"' || c === '`') quote = c;
      else if (c === '(') depth++;
      else if (c === ')') depth--;
    }
    found.push(text.slice(start, at - 1));
  }
  return found;
}

describe('message_table', () => {
  it('gives every row both texts, the English one keeping the layout separators', () => {
    const rows = Object.entries(message_table);
    expect(rows.length).toBeGreaterThan(0);
    for (const [key, value] of rows) {
      expect(key.trim(), JSON.stringify(key)).not.toBe('');
      expect(typeof value === 'string' && value.trim() !== '', key).toBe(true);
      expect(value, key).not.toMatch(/[\u3400-\u9fff\uff00-\uffef]/);
      if (key.endsWith(' ')) expect(value, key).toMatch(/ $/);
      if (key.startsWith(' ')) expect(value, key).toMatch(/^ /);
      if (key.includes('\u3000')) expect(value, key).toContain('\u3000');
    }
  });

  it.each([
    ['Ctrl+O ／ Ctrl+F', 'Ctrl+O / Ctrl+F'],
    ['展開／收合', 'Open / collapse'],
    ['未分類標籤組', 'Ungrouped'],
    ['專注紀錄讀取失敗，點此重試', 'Couldn’t load focus history. Click to retry.'],
    ['上一欄\u3000Ctrl+Alt+←', 'Previous column\u3000Ctrl+Alt+←'],
    ['管理標籤 #', 'Manage tag #'],
    ['未命名標籤組 ', 'Untitled group '],
    ['空白鍵', 'Space'],
  ])('%s -> %s', (key, value) => {
    expect(message_table[key]).toBe(value);
  });

  // Every text the page passes to translate must have a row, or English users see Chinese.
  // The texts are the literals of each call's argument, so that a choice between two texts
  // (`translate(done ? 'a' : 'b')`) is checked as well; a literal without Chinese in it is
  // a condition's operand, not a text.
  it('has a row for every literal that the page sources pass to translate', () => {
    const sources = import.meta.glob(['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts', '!../**/*.test.tsx'], {
      query: '?raw',
      import: 'default',
      eager: true,
    }) as Record<string, string>;
    expect(Object.keys(sources).length).toBeGreaterThan(5);
    const literal = /'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"|`(?:[^`\\$]|\\.)*`/g;
    const missing: string[] = [];
    let seen = 0;
    for (const [file, text] of Object.entries(sources)) {
      for (const argument of translate_arguments(text)) {
        for (const match of argument.matchAll(literal)) {
          const key = new Function(`return ${match[0]};`)() as string;
          if (!/[\u3000-\u9fff\uff00-\uffef]/.test(key)) continue;
          seen += 1;
          if (!Object.hasOwn(message_table, key)) missing.push(`${file}: ${JSON.stringify(key)}`);
        }
      }
    }
    expect(seen).toBeGreaterThan(5);
    expect(missing).toEqual([]);
  });

  it('is never rendered as markup anywhere on the page', () => {
    const sources = import.meta.glob(['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts'], {
      query: '?raw',
      import: 'default',
      eager: true,
    }) as Record<string, string>;
    const offenders = Object.entries(sources)
      .filter(([, text]) => /dangerouslySetInnerHTML|\.innerHTML\s*=|insertAdjacentHTML/.test(text))
      .map(([file]) => file);
    expect(offenders).toEqual([]);
  });
});

describe('the store language members', () => {
  it('setLanguage stores the preference, tells the native side and re-renders', async () => {
    const { native, storage } = install_fake_page({ set_language: () => null }, new MemoryStorage(), 'zh-TW');
    const store = new PageStore();
    expect([store.language, current_language()]).toEqual(['system', 'zh-Hant']);
    const version = store.version;
    await store.setLanguage('en');
    expect(native.commands('set_language')).toEqual([{ language: 'en' }]);
    expect(storage.getItem('language')).toBe('"en"');
    expect(current_language()).toBe('en');
    expect(store.version).toBeGreaterThan(version);
  });

  it('keeps the chosen language when set_language fails, with an error toast', async () => {
    install_fake_page({ set_language: () => Promise.reject('window not found') });
    const store = new PageStore();
    await store.setLanguage('en');
    expect(current_language()).toBe('en');
    expect(store.toast).toBe('window not found');
  });

  it('follows a change of the system language only while the preference is "system"', async () => {
    vi.useFakeTimers();
    try {
      const page = install_fake_page(
        { set_language: () => null, shortcut: () => 'Cmd+Alt+Shift+ArrowUp', down_registered: () => true, open_root: () => null, height: () => null },
        new MemoryStorage(),
      );
      const store = new PageStore();
      const run = store.start();
      await vi.advanceTimersByTimeAsync(50);
      await run;
      vi.stubGlobal('navigator', { language: 'zh-TW' });
      page.window.dispatchEvent(new Event('languagechange'));
      await vi.advanceTimersByTimeAsync(0);
      expect(page.native.commands('set_language').map((args) => args.language)).toEqual(['en', 'zh-Hant']);
      await store.setLanguage('en');
      vi.stubGlobal('navigator', { language: 'ja-JP' });
      page.window.dispatchEvent(new Event('languagechange'));
      await vi.advanceTimersByTimeAsync(0);
      expect(page.native.commands('set_language').map((args) => args.language)).toEqual(['en', 'zh-Hant', 'en']);
    } finally {
      vi.useRealTimers();
    }
  });
});
