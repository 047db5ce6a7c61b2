// Focus mode: one column per day with that day's focus records.
import { translate } from '../i18n/messages';
import { format_clock, format_duration, format_hour_minute, type FocusRow, type FocusSummary } from '../model';
import { indexed_entry } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import { DayButton } from './day_column';

const no_rows: readonly FocusRow[] = [];

function row_title(row: FocusRow, gone: boolean): string {
  const span = `${format_hour_minute(row.start)}–${format_hour_minute(row.end)}`;
  const tail = gone ? translate(' · 找不到原筆記') : '';
  return `${row.title} · ${span} · ${format_clock(row.ms)} · ${format_duration(row.ms)}${tail}`;
}

export function FocusDayColumn({ store, day, rows }: { store: PageStore; day: string; rows: readonly FocusRow[] }) {
  const total = rows.reduce((sum, row) => sum + row.ms, 0);
  const today = day === store.date;
  const empty = store.focusFilter
    ? translate('這天沒有相關紀錄')
    : today
      ? translate('右鍵點選筆記，選「開始專注」')
      : translate('沒有專注紀錄');
  return (
    <section class={today ? 'column focus-day today' : 'column focus-day'} data-col={day}>
      <header class="column-head">
        <DayButton store={store} day={day} />
        <span class="daily-duration" title={`${format_clock(total)} · ${format_duration(total)}`}>
          {format_duration(total)}
        </span>
      </header>
      {rows.length === 0 ? (
        <p class="focus-empty">{empty}</p>
      ) : (
        <div class="entries focus-rows" data-day={day}>
          {rows.map((row) => {
            const item = indexed_entry(store.index, row.item);
            const pressed = store.focusSelection === row.uid && store.session?.item.id === row.item;
            return (
              <button
                key={row.uid}
                class="focus-row"
                data-live={row.live ? '' : undefined}
                aria-pressed={pressed}
                title={row_title(row, !item)}
                onClick={() => {
                  if (!item) {
                    store.notify(translate('原筆記已移動或移除，專注紀錄仍保留'));
                    return;
                  }
                  store.focusSelection = row.uid;
                  void store.edit(item);
                }}
              >
                <span class="focus-start">{format_hour_minute(row.start)}</span>
                <span class="focus-row-title">{row.title}</span>
                <span class="focus-length">{format_duration(row.ms)}</span>
              </button>
            );
          })}
        </div>
      )}
    </section>
  );
}

export function focus_rows(summary: FocusSummary, day: string, filter: string): readonly FocusRow[] {
  const rows = summary.days.get(day) ?? no_rows;
  return filter ? rows.filter((row) => row.item === filter) : rows;
}
