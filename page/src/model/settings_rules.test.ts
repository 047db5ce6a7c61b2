import { describe, expect, it } from 'vitest';
import { recorded_accelerator, type KeyPress } from './accelerator';
import { is_valid_folder_name } from './folder_name';

describe('is_valid_folder_name', () => {
  it.each([
    ['Daily', true],
    ['  Journal  ', true],
    ['日記', true],
    ['', false],
    ['   ', false],
    ['.hidden', false],
    ['a/b', false],
    ['a\\b', false],
    ['a:b', false],
    ['Notes.app', false],
    ['target', false],
    ['node_modules', false],
    ['targets', true],
  ])('%j -> %s', (name, valid) => expect(is_valid_folder_name(name)).toBe(valid));
});

describe('recorded_accelerator', () => {
  const press = (code: string, key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
    code, key, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, repeat: false, ...mods,
  });
  it.each([
    ['Ctrl+Shift+K', press('KeyK', 'K', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+K'],
    ['Cmd+Shift+K', press('KeyK', 'K', { metaKey: true, shiftKey: true }), 'Cmd+Shift+K'],
    ['all modifiers in order', press('ArrowUp', 'ArrowUp', { metaKey: true, ctrlKey: true, altKey: true, shiftKey: true }),
     'Cmd+Ctrl+Alt+Shift+ArrowUp'],
    ['a digit', press('Digit1', '!', { altKey: true, shiftKey: true }), 'Alt+Shift+1'],
    ['named keys stay', press('Comma', ',', { ctrlKey: true }), 'Ctrl+Comma'],
    ['a function key', press('F5', 'F5', { altKey: true }), 'Alt+F5'],
    ['Shift alone is not enough', press('KeyK', 'K', { shiftKey: true }), null],
    ['no modifier', press('KeyK', 'k'), null],
    ['a modifier alone', press('ControlLeft', 'Control', { ctrlKey: true }), null],
    ['auto-repeat', press('KeyK', 'k', { ctrlKey: true, repeat: true }), null],
    ['Escape cancels', press('Escape', 'Escape', { ctrlKey: true }), 'cancel'],
  ])('%s', (_name, event, expected) => expect(recorded_accelerator(event)).toBe(expected));
});
