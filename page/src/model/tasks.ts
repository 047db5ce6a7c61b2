// The task box at the start of an entry ("[ ]", "[x]") and ticking it in the file text.
import { translate } from '../i18n/messages';
import { is_daily_entry, type Entry, type Result, type TaskBox } from './types';

const TASK_BOX = /^( {0,3}(?:(?:[-+*]|\d{1,9}[.)])[ \t]+)?)\[([ xX])\](?=[ \t\r\n]|$)/;

export function parse_task_box(body: string): TaskBox | undefined {
  const m = TASK_BOX.exec(body);
  if (!m) return undefined;
  return { checked: m[2] !== ' ', offset: m[1].length + 1 };
}

export interface TaskToggle {
  at: number;
  insert: string;
  body: string;
}

export function note_changed(): Result<never> {
  return { ok: false, error: translate('便條已變更，請重新載入或另存') };
}

export function toggle_task_text(text: string, entry: Entry): Result<TaskToggle> {
  const task = entry.task;
  if (!is_daily_entry(entry) || !task || entry.start < 0) return note_changed();
  const prefix = `- ${entry.time} `;
  if (!text.startsWith(prefix, entry.start)) return note_changed();
  const box = entry.start + prefix.length + task.offset - 1;
  // The box as the entry was read; a different mark means that the file changed.
  if (text.slice(box, box + 3) !== entry.body.slice(task.offset - 1, task.offset + 2)) {
    return note_changed();
  }
  const at = box + 1;
  const insert = task.checked ? ' ' : 'x';
  return { ok: true, value: { at, insert, body: text.slice(0, at) + insert + text.slice(at + 1) } };
}
