// Key labels as Linux desktops write them: modifier names joined to the key by "+"
// ("Super+Alt+Shift+↑", "Ctrl+,"). Two kinds of text come in. Accelerators of the global
// shortcuts ("Cmd+Alt+Shift+ArrowUp", stored as the native side registers them) take
// Cmd as the Super key. A key hint written with the command, option, control and shift
// key symbols takes the command symbol as Ctrl, the key the page's shortcuts use here.
import { translate } from './messages';

const modifier_names: Readonly<Record<string, string>> = {
  cmd: 'Super', command: 'Super', super: 'Super', meta: 'Super',
  ctrl: 'Ctrl', control: 'Ctrl', cmdorctrl: 'Ctrl', cmdorcontrol: 'Ctrl',
  alt: 'Alt', option: 'Alt',
  shift: 'Shift',
};

const key_names: Readonly<Record<string, string>> = {
  ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→',
  Comma: ',', Period: '.', Slash: '/', Backslash: '\\', Semicolon: ';', Quote: "'",
  BracketLeft: '[', BracketRight: ']', Minus: '-', Equal: '=', Backquote: '`',
  Escape: 'Esc', PageUp: 'Page Up', PageDown: 'Page Down',
};

function key_name(key: string): string {
  if (key === 'Space') return translate('空白鍵');
  const bare = key.replace(/^(Key|Digit)(?=.$)/, '');
  return Object.hasOwn(key_names, bare) ? key_names[bare] : bare;
}

// "Cmd+Alt+Shift+ArrowUp" -> "Super+Alt+Shift+↑"; "" -> "".
export function shortcut_label(accelerator: string): string {
  if (!accelerator) return '';
  return accelerator
    .split('+')
    .map((part) => {
      const lower = part.toLowerCase();
      return Object.hasOwn(modifier_names, lower) ? modifier_names[lower] : key_name(part);
    })
    .join('+');
}

// The command, control, option and shift symbols, as escapes: no symbol is shown as it is.
const symbol_names: Readonly<Record<string, string>> = { '\u2318': 'Ctrl', '\u2303': 'Ctrl', '\u2325': 'Alt', '\u21e7': 'Shift' };

// "Next column　<command><option>→" -> "Next column　Ctrl+Alt+→"; "<option> drag" -> "Alt+drag".
export function key_label(hint: string): string {
  return hint.replace(/([\u2318\u2303\u2325\u21e7]) ?/g, (_, symbol: string) => `${symbol_names[symbol]}+`);
}
