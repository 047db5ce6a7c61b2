// Bilingual texts of the side pane and the overlays that are built from numbers, days
// and names.
import { format_duration } from '../time/durations';
import { current_language, pick_language_text, translate } from './messages';
import { month_label, short_date_label, weekday_label } from './labels';

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function week_day_title(day: string, count: number): string {
  const date = `${short_date_label(day)} ${weekday_label(day)}`;
  return pick_language_text(`${date} · ${count} 項`, `${date} · ${count} ${plural(count, 'item', 'items')}`);
}

export function hidden_pins_text(count: number): string {
  return pick_language_text(
    `已隱藏 ${count} 則完成的待辦`,
    `${count} completed ${plural(count, 'task', 'tasks')} hidden`,
  );
}

export function note_focus_text(ms: number, sessions: number): string {
  const total = format_duration(ms);
  return pick_language_text(`專注 ${total} · ${sessions} 次`, `${total} · ${sessions} ${plural(sessions, 'session', 'sessions')}`);
}

export function clear_filter_title(tag: string): string {
  return pick_language_text(`清除 #${tag} 篩選`, `Clear #${tag} filter`);
}

export function show_only_title(title: string): string {
  return pick_language_text(`只看「${title}」`, `Show only “${title}”`);
}

export function create_note_label(name: string): string {
  return pick_language_text(`建立「${name}」`, `Create “${name}”`);
}

export function capture_on_title(day: string): string {
  return pick_language_text(`記到 ${day}`, `Capture on ${day}`);
}

export function go_to_day_label(day: string): string {
  return pick_language_text(`前往 ${day}`, `Go to ${day}`);
}

export function calendar_month_label(first: string): string {
  return current_language() === 'en' ? month_label(first) : first.slice(0, 7);
}

// A week reads "Mar 17 – Mar 23"; a month "March 2025" or "2025 年 3 月".
export function period_label(days: readonly string[], month: boolean): string {
  const first = days[0];
  if (!month) return `${short_date_label(first)} – ${short_date_label(days[days.length - 1])}`;
  return pick_language_text(`${Number(first.slice(0, 4))} 年 ${Number(first.slice(5, 7))} 月`, month_label(first));
}

// The caption over the period's sum, and how it compares with the period before.
export function focus_caption(month: boolean, current: boolean): string {
  if (current) return translate(month ? '本月專注' : '本週專注');
  return translate(month ? '當月專注' : '當週專注');
}

export function focus_comparison(sum: number, previous: number, month: boolean, partial: boolean): string {
  if (!(previous > 0)) return '';
  const d = sum - previous;
  const english = `${partial ? 'the same point ' : ''}${month ? 'last month' : 'last week'}`;
  const chinese = `${month ? '上月' : '上週'}${partial ? '同期' : ''}`;
  if (Math.abs(d) < 1000) return pick_language_text(`與${chinese}持平`, `Same as ${english}`);
  const amount = format_duration(Math.abs(d));
  return pick_language_text(
    `比${chinese}${d > 0 ? '多 ' : '少 '}${amount}`,
    `${amount} ${d > 0 ? 'more than' : 'less than'} ${english}`,
  );
}

export function delete_group_title(name: string): string {
  return pick_language_text(`刪除標籤組「${name}」`, `Delete group “${name}”`);
}

export function remove_member_title(tag: string, group: string): string {
  return pick_language_text(`從「${group}」移除 #${tag}`, `Remove #${tag} from “${group}”`);
}

export function replace_placeholder(tag: string): string {
  return pick_language_text(`將 #${tag} 更換為…`, `Replace #${tag} with…`);
}
