import { afterEach, describe, expect, it } from 'vitest';
import { key_label, shortcut_label } from './key_labels';
import { resolve_language } from './messages';

afterEach(() => resolve_language('zh-Hant'));

describe('shortcut_label', () => {
  // Cmd of a global shortcut is the Super key; the order of the accelerator is kept.
  it.each([
    ['Cmd+Alt+Shift+ArrowUp', 'Super+Alt+Shift+↑'],
    ['Cmd+Alt+Shift+ArrowDown', 'Super+Alt+Shift+↓'],
    ['Ctrl+Alt+K', 'Ctrl+Alt+K'],
    ['Cmd+Comma', 'Super+,'],
    ['Cmd+Shift+BracketLeft', 'Super+Shift+['],
    ['CmdOrCtrl+KeyK', 'Ctrl+K'],
    ['Command+Option+Digit1', 'Super+Alt+1'],
    ['Super+F5', 'Super+F5'],
    ['', ''],
  ])('%s reads %s', (accelerator, label) => {
    expect(shortcut_label(accelerator)).toBe(label);
  });

  it('names the space bar in the current language', () => {
    expect(shortcut_label('Cmd+Ctrl+Space')).toBe('Super+Ctrl+空白鍵');
    resolve_language('en');
    expect(shortcut_label('Cmd+Ctrl+Space')).toBe('Super+Ctrl+Space');
  });
});

describe('key_label', () => {
  // The page's own shortcuts use Ctrl where the symbols say ⌘.
  it.each([
    ['⌘F', 'Ctrl+F'],
    ['⌘,', 'Ctrl+,'],
    ['Next column\u3000⌘⌥→', 'Next column\u3000Ctrl+Alt+→'],
    ['⌘⌥← / →', 'Ctrl+Alt+← / →'],
    ['Enter / ⇧Enter', 'Enter / Shift+Enter'],
    ['⌘⇧Enter', 'Ctrl+Shift+Enter'],
    ['⌥ click title', 'Alt+click title'],
    ['> Tab ／ > ⌥↓', '> Tab ／ > Alt+↓'],
    ['Tab ／ ↑↓ 後 Enter', 'Tab ／ ↑↓ 後 Enter'],
  ])('%s reads %s', (hint, label) => {
    expect(key_label(hint)).toBe(label);
  });
});
