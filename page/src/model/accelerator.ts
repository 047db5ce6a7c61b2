// Turns a key press into the accelerator text the native side registers, for example
// "Cmd+Shift+K". Cmd is the platform's command key (Super here), matched on metaKey.

export interface KeyPress {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
}

const modifier_keys = new Set(['Meta', 'Alt', 'Control', 'Shift', 'OS', 'Super', 'Hyper', 'AltGraph']);

// "cancel" for Escape, null for a press that records nothing, else the accelerator.
export function recorded_accelerator(press: KeyPress): string | null | 'cancel' {
  if (press.key === 'Escape') return 'cancel';
  if (press.repeat || modifier_keys.has(press.key)) return null;
  if (!press.metaKey && !press.altKey && !press.ctrlKey) return null;
  const key = press.code.replace(/^(Key|Digit)/, '');
  if (!key) return null;
  const parts: string[] = [];
  if (press.metaKey) parts.push('Cmd');
  if (press.ctrlKey) parts.push('Ctrl');
  if (press.altKey) parts.push('Alt');
  if (press.shiftKey) parts.push('Shift');
  parts.push(key);
  return parts.join('+');
}

// The second global shortcut, registered beside the user's own (it hides the drawer).
export const down_shortcut = 'Cmd+Alt+Shift+ArrowDown';
