// One day column (date mode) or tag column (tags mode): header, rows and the empty line.
// Tag columns take rows dropped from other columns.
import { useRef, useState } from 'preact/hooks';
import { short_date_label, weekday_label, note_count_label, date_break_label } from '../i18n/labels';
import { pick_language_text, translate } from '../i18n/messages';
import { add_days, type Entry } from '../model';
import { column_rows } from '../model/column_rows';
import { drag_type, parse_drag_payload } from '../model/drag';
import { day_files, indexed_entry } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import { Icon } from './icon';
import { RowGroups } from './row_groups';
import { TagButton } from './tag_button';

export interface DayColumnProps {
  store: PageStore;
  // A day "YYYY-MM-DD" in date mode, else a tag.
  name: string;
  tagColumn: boolean;
  items: readonly Entry[];
  // Whether all rows are rendered; until then (the rail moving) only the first `firstRows`.
  // A column that rendered all of them keeps them.
  full?: boolean;
  firstRows?: number;
}

export function relative_day_name(day: string, today: string): string {
  if (day === today) return translate('今天');
  if (day === add_days(today, -1)) return translate('昨天');
  if (day === add_days(today, 1)) return translate('明天');
  return '';
}

export function column_date_label(day: string, today: string): string {
  return day.slice(0, 4) === today.slice(0, 4) ? short_date_label(day) : date_break_label(day, today);
}

export function DayButton({ store, day }: { store: PageStore; day: string }) {
  const relative = relative_day_name(day, store.date);
  const date = column_date_label(day, store.date);
  return (
    <button
      class="dayname"
      title={day + translate(' · 打開日曆')}
      onClick={() => {
        store.target = day;
        store.setPanel('calendar');
      }}
    >
      <span class="day-main">{relative || date}</span>
      <small>
        {relative ? `  ${date}` : ''} <span class="weekday">{weekday_label(day)}</span>
      </small>
    </button>
  );
}

function hidden_text(count: number): string {
  return pick_language_text(
    `已隱藏 ${count} 則完成的待辦`,
    `${count} completed ${count === 1 ? 'task' : 'tasks'} hidden`,
  );
}

function drag_carries_row(event: DragEvent): boolean {
  return [...(event.dataTransfer?.types ?? [])].includes(drag_type);
}

// The first `count` rows of the groups in order.
function first_rows<T>(groups: readonly (readonly T[])[], count: number): T[][] {
  let left = count;
  return groups.map((group) => {
    const kept = group.slice(0, Math.max(0, left));
    left -= kept.length;
    return kept;
  });
}

export function DayColumn({ store, name, tagColumn, items, full = true, firstRows = 0 }: DayColumnProps) {
  const [over, setOver] = useState(false);
  const wasFull = useRef(false);
  if (full) wasFull.current = true;
  const today = store.date;
  const day = tagColumn ? '' : name;
  const filterTag = tagColumn ? '' : store.pinFilter;
  const reminders = tagColumn ? [] : (store.dueByDay.get(day) ?? []);
  const rows = column_rows(items, reminders, {
    pins: new Set(store.config.pins),
    hideCompleted: store.hideCompleted,
    tag: filterTag,
  });
  const shown = rows.pinned.length + rows.due.length + rows.regular.length;
  const [pinned, due, regular] = wasFull.current
    ? [rows.pinned, rows.due, rows.regular]
    : first_rows([rows.pinned, rows.due, rows.regular], firstRows);
  const files = tagColumn ? [] : day_files(store.index, day);
  const future = !tagColumn && day > today;
  const capture = future && store.mode === 'date' && store.captureDay === day;
  const omit = tagColumn ? name : filterTag;

  const empty = () => {
    if (rows.hidden > 0) return <p class="empty">{hidden_text(rows.hidden)}</p>;
    if (filterTag) {
      return rows.unfiltered > 0 || day === today ? (
        <p class="empty">{pick_language_text(`沒有符合 #${filterTag} 的便條`, `No notes with #${filterTag}`)}</p>
      ) : null;
    }
    if (tagColumn) {
      return <p class="empty">{pick_language_text(`還沒有加上 #${name} 的便條`, `No daily notes tagged #${name}`)}</p>;
    }
    if (day === today) return <p class="empty">{translate('按 Enter，記下今天的第一則想法')}</p>;
    if (capture) return <p class="empty">{translate('按 Enter，記下這天的第一則想法')}</p>;
    if (future) {
      return (
        <p class="empty">
          <button onClick={() => void store.go(day)}>{translate('記到這一天')}</button>
        </p>
      );
    }
    if (files.length > 0) {
      return (
        <p class="empty">
          <button onClick={() => store.openDay(day)}>{translate('開啟日期檔')}</button>
        </p>
      );
    }
    return <p class="empty">{translate('這天沒有記下任何想法')}</p>;
  };

  const drop = tagColumn
    ? {
        onDragOver: (event: DragEvent) => {
          if (!drag_carries_row(event)) return;
          event.preventDefault();
          if (event.dataTransfer) event.dataTransfer.dropEffect = event.altKey ? 'copy' : 'move';
          if (!over) setOver(true);
        },
        onDragLeave: (event: DragEvent) => {
          const into = event.relatedTarget;
          if (!(into instanceof Node) || !(event.currentTarget as Node).contains(into)) setOver(false);
        },
        onDrop: (event: DragEvent) => {
          setOver(false);
          if (!drag_carries_row(event)) return;
          event.preventDefault();
          const payload = parse_drag_payload(
            event.dataTransfer?.getData(drag_type) ?? '',
            (id) => indexed_entry(store.index, id) !== undefined,
          );
          if (payload) void store.retag(payload.id, name, payload.tag, event.altKey);
        },
      }
    : {};

  const classes = ['column', day === today ? 'today' : '', over ? 'over' : ''].filter(Boolean).join(' ');
  return (
    <section
      class={classes}
      data-col={tagColumn ? `#${name}` : name}
      data-future={future ? '' : undefined}
      data-capture={capture ? '' : undefined}
      data-partial={wasFull.current ? undefined : ''}
      {...drop}
    >
      <header class="column-head">
        {tagColumn ? <TagButton store={store} tag={name} /> : <DayButton store={store} day={day} />}
        {shown > 0 && (
          <span class="note-count" aria-label={note_count_label(shown)}>
            {shown}
          </span>
        )}
        {files.length > 0 && (
          <button
            class="open-day"
            title={translate('編輯整份日期檔')}
            aria-label={translate('編輯整份日期檔')}
            onClick={() => store.openDay(day)}
          >
            <Icon name="calendar" />
          </button>
        )}
      </header>
      {shown > 0 ? (
        <div class="entries" data-day={day} key={filterTag}>
          <RowGroups store={store} rows={pinned} tag={tagColumn ? name : ''} kind="pinned" omit={omit} />
          {pinned.length > 0 && due.length + regular.length > 0 && <hr class="pin-divider" />}
          <RowGroups store={store} rows={due} tag={tagColumn ? name : ''} kind="due" omit={omit} />
          {due.length > 0 && regular.length > 0 && <hr class="pin-divider" />}
          <RowGroups
            store={store}
            rows={regular}
            tag={tagColumn ? name : ''}
            kind="regular"
            byDay={tagColumn}
            omit={omit}
          />
        </div>
      ) : (
        empty()
      )}
    </section>
  );
}
