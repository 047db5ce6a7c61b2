// The focus statistics: a week's bars, a month's heat map or the week's time by first
// tag, with the period's sum against the period before and the top items.
import { useMemo } from 'preact/hooks';
import { weekday_labels } from '../i18n/labels';
import { translate } from '../i18n/messages';
import { focus_caption, focus_comparison, period_label, show_only_title } from '../i18n/panel_labels';
import { format_clock, format_duration } from '../time/durations';
import type { FocusSummary } from '../model/focus_summary';
import { monday_weekday, period_days, period_focus_stats, type PeriodStats } from '../model/periods';
import { indexed_entry } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import { Icon } from './icon';
import { MoreOptionsButton } from './more_options';
import { tag_classes } from './tag_button';

type FocusTab = 'week' | 'month' | 'tags';

const tabs: ReadonlyArray<[FocusTab, string]> = [
  ['week', '週'],
  ['month', '月'],
  ['tags', '分類'],
];

export function item_title(store: PageStore, summary: FocusSummary, id: string): string {
  return indexed_entry(store.index, id)?.title || summary.items.get(id)?.title || translate('原筆記已移除');
}

function day_title(day: string, ms: number): string {
  return `${day} · ${format_clock(ms)} · ${format_duration(ms)}`;
}

interface DaysProps {
  store: PageStore;
  stats: PeriodStats;
  chosen: string;
}

function WeekBars({ store, stats, chosen }: DaysProps) {
  const labels = weekday_labels(true);
  return (
    <div class="focus-bars" role="group" aria-label={translate('每日專注時間')}>
      {stats.period.map((day, i) => {
        const total = stats.times.get(day) ?? 0;
        const height = total > 0 ? `${Math.max(6, (total / stats.max) * 100)}%` : '2px';
        return (
          <button
            type="button"
            class="focus-bar-day"
            title={day_title(day, total)}
            aria-pressed={day === chosen}
            disabled={day > store.date}
            onClick={() => store.focusDay(day)}
          >
            <span class="track">
              <span class="bar" style={{ height }} data-empty={total > 0 ? undefined : ''} />
            </span>
            <span class="weekday">{labels[i]}</span>
          </button>
        );
      })}
    </div>
  );
}

function MonthHeatMap({ store, stats, chosen }: DaysProps) {
  return (
    <div class="heatmap" role="group" aria-label={translate('月曆熱力圖')}>
      {weekday_labels(true).map((label) => (
        <span class="weekday">{label}</span>
      ))}
      {stats.period.map((day, i) => {
        const total = stats.times.get(day) ?? 0;
        const alpha = 0.16 + (total / stats.max) * 0.6;
        const style: Record<string, string> = total > 0 ? { background: `rgba(145, 159, 250, ${alpha.toFixed(3)})` } : {};
        if (i === 0) style.gridColumnStart = String(monday_weekday(day) + 1);
        return (
          <button
            type="button"
            class="heat-day"
            style={style}
            title={day_title(day, total)}
            aria-pressed={day === chosen}
            disabled={day > store.date}
            onClick={() => store.focusDay(day)}
          >
            {Number(day.slice(8))}
          </button>
        );
      })}
    </div>
  );
}

function TagBars({ stats }: { stats: PeriodStats }) {
  if (stats.sum === 0) return <p class="empty">{translate('這週沒有專注紀錄')}</p>;
  return (
    <div class="tag-bars" title={translate('依每段專注開始時的第一個標籤分類')}>
      {stats.tags.map(([tag, ms]) => (
        <div class="tag-total">
          {tag ? <span class={tag_classes(tag)}>#{tag}</span> : <span>{translate('未加標籤')}</span>}
          <span class="tag-track">
            <span class={tag ? `tag-bar ${tag_classes(tag)}` : 'tag-bar'} style={{ width: `${(ms / stats.sum) * 100}%` }} />
          </span>
          <span class="total">{format_duration(ms)}</span>
        </div>
      ))}
    </div>
  );
}

export function FocusStats({ store, summary }: { store: PageStore; summary: FocusSummary }) {
  const tab = store.focusTab as FocusTab;
  const month = tab === 'month';
  const today = store.date;
  const chosen = store.focusPeriod || today;
  const filter = store.focusFilter;
  const stats = useMemo(
    () => period_focus_stats(summary, chosen, month, filter, today),
    [summary, chosen, month, filter, today],
  );
  const last = stats.period[stats.period.length - 1];
  const current = last >= today;
  const step = (offset: number) => {
    const days = period_days(chosen, month, offset);
    const day = days[days.length - 1];
    store.focusDay(day > today ? today : day);
  };
  const set_tab = (next: FocusTab) => {
    store.focusTab = next;
    store.changed();
  };
  const set_filter = (id: string) => {
    store.focusFilter = id;
    store.changed();
  };
  const comparison = focus_comparison(stats.sum, stats.previous, month, stats.partial);

  return (
    <section class="focus-stats" aria-label={translate('專注統計')}>
      <header class="pane-head">
        {filter ? (
          <button type="button" class="clear-filter" title={translate('清除項目篩選')} onClick={() => set_filter('')}>
            <Icon name="arrowLeft" />
            <span>{item_title(store, summary, filter)}</span>
            <Icon name="close" />
          </button>
        ) : (
          <span class="pane-title">{translate('專注統計')}</span>
        )}
        <div class="focus-tabs" role="group" aria-label={translate('統計檢視')}>
          {tabs.map(([value, name]) => (
            <button type="button" aria-pressed={tab === value} onClick={() => set_tab(value)}>
              {translate(name)}
            </button>
          ))}
        </div>
        <MoreOptionsButton store={store} />
      </header>
      <div key={`${tab}|${filter}|${stats.period[0]}`} class="pane-body">
        {store.focusError && (
          <button type="button" class="focus-error" onClick={() => store.retryFocus()}>
            {translate(store.focusError)}
          </button>
        )}
        <div class="focus-summary">
          <span class="sum" title={format_clock(stats.sum)}>
            {format_duration(stats.sum)}
          </span>
          <div class="period-nav">
            <button type="button" title={translate(month ? '上一個月' : '上一週')} aria-label={translate(month ? '上一個月' : '上一週')} onClick={() => step(-1)}>
              <Icon name="caretLeft" />
            </button>
            <button type="button" class="period" title={translate('回到今天')} onClick={() => store.focusDay(today)}>
              {period_label(stats.period, month)}
            </button>
            <button
              type="button"
              title={translate(month ? '下一個月' : '下一週')}
              aria-label={translate(month ? '下一個月' : '下一週')}
              disabled={current}
              onClick={() => step(1)}
            >
              <Icon name="caretRight" />
            </button>
          </div>
        </div>
        <p class="caption">
          <span>{focus_caption(month, current)}</span>
          {comparison && <span class="comparison">{comparison}</span>}
        </p>
        {tab === 'week' && <WeekBars store={store} stats={stats} chosen={chosen} />}
        {tab === 'month' && <MonthHeatMap store={store} stats={stats} chosen={chosen} />}
        {tab === 'tags' && <TagBars stats={stats} />}
        {!filter && stats.items.length > 0 && (
          <ol class="top-items">
            {stats.items.slice(0, 3).map(([id, ms], i) => {
              const title = item_title(store, summary, id);
              return (
                <li>
                  <button type="button" title={show_only_title(title)} onClick={() => set_filter(id)}>
                    <span class="place">{i + 1}</span>
                    <span class="title">{title}</span>
                    <span class="total">{format_duration(ms)}</span>
                  </button>
                </li>
              );
            })}
          </ol>
        )}
      </div>
    </section>
  );
}
