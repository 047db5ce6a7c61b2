// Jump to a date: a month grid with a date field. In focus mode a day picks the period
// of the focus statistics and no day after today can be chosen.
import { useState } from 'preact/hooks';
import { weekday_labels } from '../i18n/labels';
import { translate } from '../i18n/messages';
import { calendar_month_label, capture_on_title, go_to_day_label } from '../i18n/panel_labels';
import { is_calendar_day } from '../model';
import { can_go_next, can_go_previous, earliest_day, latest_day, month_grid, step_month } from '../model/calendar';
import { day_files } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import { composing } from './panel_keys';

export function CalendarPanel({ store }: { store: PageStore }) {
  const focus = store.mode === 'focus';
  const today = store.date;
  const latest = focus ? today : latest_day;
  const start = is_calendar_day(store.target) ? store.target : today;
  const [shown, setShown] = useState(() => month_grid(start).first);
  const [typed, setTyped] = useState(start);
  const grid = month_grid(shown);

  const choose = (day: string) => {
    if (!is_calendar_day(day) || day > latest) return;
    if (focus) store.focusDay(day);
    else void store.go(day);
  };
  const marked = (day: string) => day_files(store.index, day).length > 0 || (!focus && (store.dueByDay.get(day)?.length ?? 0) > 0);

  return (
    <div class="calendar">
      <div class="calendar-top">
        <button
          type="button"
          aria-label={translate('上一個月')}
          disabled={!can_go_previous(grid.first)}
          onClick={() => setShown(step_month(grid.first, -1))}
        >
          ‹
        </button>
        <span class="month">{calendar_month_label(grid.first)}</span>
        <button
          type="button"
          aria-label={translate('下一個月')}
          disabled={!can_go_next(grid.first, latest)}
          onClick={() => setShown(step_month(grid.first, 1))}
        >
          ›
        </button>
        <input
          type="date"
          aria-label={translate('跳到日期')}
          min={earliest_day}
          max={latest}
          value={typed}
          onInput={(event) => {
            const value = event.currentTarget.value;
            if (is_calendar_day(value) && value <= latest) setTyped(value);
          }}
          onKeyDown={(event) => {
            if (event.key !== 'Enter' || composing(event)) return;
            const value = event.currentTarget.value;
            if (is_calendar_day(value) && value <= latest) {
              event.preventDefault();
              choose(value);
            }
          }}
        />
      </div>
      <div class="calendar-grid" role="grid">
        {weekday_labels().map((label) => (
          <span class="weekday" role="columnheader">
            {label}
          </span>
        ))}
        {Array.from({ length: grid.blanks }, () => (
          <span class="blank" />
        ))}
        {grid.days.map((day) => {
          const classes = [marked(day) ? 'has-note' : '', day === start ? 'chosen' : ''].filter(Boolean).join(' ');
          return (
            <button
              type="button"
              class={classes || undefined}
              aria-current={day === today ? 'date' : undefined}
              disabled={day > latest}
              title={!focus && day > today ? capture_on_title(day) : day}
              onClick={() => choose(day)}
            >
              {Number(day.slice(8))}
            </button>
          );
        })}
      </div>
      <div class="calendar-foot">
        {typed !== start && (
          <button type="button" onClick={() => choose(typed)}>
            {go_to_day_label(typed)}
          </button>
        )}
        <button type="button" onClick={() => choose(today)}>
          {translate('回到今天')}
        </button>
      </div>
    </div>
  );
}
