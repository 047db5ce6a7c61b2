// The week pane: a strip of the next seven days and the chosen day's tasks and reminders.
import type { ComponentChildren } from 'preact';
import { useMemo, useRef } from 'preact/hooks';
import { weekday_labels } from '../i18n/labels';
import { translate } from '../i18n/messages';
import { week_day_title } from '../i18n/panel_labels';
import type { Entry } from '../model';
import { week_rows } from '../model/side_lists';
import type { PageStore } from '../store/page_store';
import { strip_move } from './panel_keys';
import { MoreOptionsButton } from './more_options';

const dot_limit = 4;

function weekday_of(day: string): number {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, m - 1, d, 12).getDay();
}

export function WeekPane({ store, rows }: { store: PageStore; rows: (entries: readonly Entry[]) => ComponentChildren }) {
  const today = store.date;
  const week = useMemo(
    () => week_rows(today, store.index.days, store.dueByDay, store.hideCompleted),
    [today, store.index, store.dueByDay, store.hideCompleted],
  );
  const strip = useRef<HTMLDivElement>(null);
  const at = Math.max(0, week.findIndex((row) => row.day === store.weekDay));
  const chosen = week[at];
  const labels = weekday_labels();

  const choose = (i: number, focus = false) => {
    const day = week[i].day;
    if (day !== store.weekDay) {
      store.weekDay = day;
      store.changed();
    }
    if (focus) requestAnimationFrame(() => strip.current?.querySelectorAll<HTMLElement>('[role="tab"]')[i]?.focus());
  };

  return (
    <section class="week-pane" aria-label={translate('接下來七天')}>
      <header class="pane-head">
        <div
          ref={strip}
          class="week-strip"
          role="tablist"
          aria-label={translate('日期')}
          onKeyDown={(event) => {
            const to = strip_move(event, at, week.length);
            if (to < 0) return;
            event.preventDefault();
            choose(to, true);
          }}
        >
          {week.map((row, i) => {
            const title = week_day_title(row.day, row.rows.length);
            return (
              <button
                type="button"
                role="tab"
                aria-selected={i === at}
                tabIndex={i === at ? 0 : -1}
                aria-current={row.day === today ? 'date' : undefined}
                title={title}
                aria-label={title}
                onClick={() => choose(i)}
              >
                <span class="weekday">{row.day === today ? translate('今') : labels[weekday_of(row.day)]}</span>
                <span class="date">{Number(row.day.slice(8))}</span>
                <span class="dots">
                  {row.rows.length <= dot_limit
                    ? row.rows.map((entry) => <i class="dot" data-done={entry.task?.checked ? '' : undefined} />)
                    : row.rows.length}
                </span>
              </button>
            );
          })}
        </div>
        <MoreOptionsButton store={store} />
      </header>
      <div key={chosen.day} class="pane-body">
        {chosen.rows.length > 0 ? (
          rows(chosen.rows)
        ) : (
          <p class="empty">{translate(chosen.hidden > 0 ? '已隱藏完成的項目' : '這天沒有待辦或提醒')}</p>
        )}
      </div>
    </section>
  );
}
