// Bilingual labels built from numbers and dates. Day texts are local dates
// "YYYY-MM-DD"; they are read by their digits, never through Date parsing, so a label
// never shifts with the time zone.
import { add_days } from '../time/days';
import { current_language, pick_language_text, translate } from './messages';

const english_weekdays = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const chinese_weekdays = ['日', '一', '二', '三', '四', '五', '六'];
const month_abbreviations = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const month_names = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];

function day_parts(day: string): { year: number; month: number; date: number } {
  const [year, month, date] = day.split('-').map((part) => Number.parseInt(part, 10));
  return { year, month, date };
}

export function note_count_label(count: number): string {
  return pick_language_text(`${count} 則便條`, `${count} ${count === 1 ? 'note' : 'notes'}`);
}

// Sunday first; with the flag Monday first and Sunday last.
export function weekday_labels(monday_first = false): string[] {
  const labels = current_language() === 'en' ? english_weekdays : chinese_weekdays;
  return monday_first ? [...labels.slice(1), labels[0]] : [...labels];
}

// A day text is taken at local noon, the same instant the day arithmetic uses.
export function weekday_label(date: Date | string): string {
  const moment = typeof date === 'string' ? day_at_noon(date) : date;
  const label = weekday_labels()[moment.getDay()];
  return current_language() === 'en' ? label : `週${label}`;
}

function day_at_noon(day: string): Date {
  const { year, month, date } = day_parts(day);
  return new Date(year, month - 1, date, 12);
}

export function short_date_label(day: string): string {
  const { month, date } = day_parts(day);
  return pick_language_text(`${month}/${date}`, `${month_abbreviations[month - 1]} ${date}`);
}

// Always English: callers pair it with a Chinese text of their own making.
export function month_label(day: string): string {
  const { year, month } = day_parts(day);
  return `${month_names[month - 1]} ${year}`;
}

export function tag_color_label(tag: string): string {
  return pick_language_text(`設定 #${tag} 顏色`, `Set color for #${tag}`);
}

// The label of a date break in a list of rows: relative names for today and yesterday,
// the year only when it is not the current one.
export function date_break_label(day: string, today: string): string {
  if (day === '') return translate('無日期');
  if (day === today) return translate('今天');
  if (day === add_days(today, -1)) return translate('昨天');
  const { year, month, date } = day_parts(day);
  const current = year === day_parts(today).year;
  if (current_language() === 'en') return current ? short_date_label(day) : `${short_date_label(day)}, ${year}`;
  return current ? `${month}/${date}` : `${year}/${month}/${date}`;
}

