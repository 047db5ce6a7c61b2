// The modal month grid that the ">" date hint opens: a day is picked with the pointer or
// the keys, and inserted at the cursor when the text and cursor are still the same.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { current_language, pick_language_text, translate } from '../i18n/messages';
import { month_label, weekday_labels } from '../i18n/labels';
import { day_text } from '../model';
import { month_cells, moved, parts, shift_month } from './calendar';
import { insert_date } from './date_hint';
import type { ReminderRequest } from './types';

interface Props {
  request: ReminderRequest;
  done: () => void;
}

const MARGIN = 6;

function place(request: ReminderRequest, dialog: HTMLDialogElement): { left: number; top: number } {
  const box = dialog.getBoundingClientRect();
  const editorBox = request.view.dom.getBoundingClientRect();
  const cursor = request.view.coordsAtPos(request.pos) ?? editorBox;
  const width = window.innerWidth;
  const height = window.innerHeight;
  const left = Math.min(width - box.width - MARGIN, Math.max(MARGIN, cursor.left - 34));
  let top: number;
  if (cursor.bottom + 8 + box.height <= height - MARGIN) top = cursor.bottom + 8;
  else if (cursor.top - 8 - box.height >= 5) top = cursor.top - 8 - box.height;
  else top = Math.max(5, height - box.height - MARGIN);
  return { left, top };
}

function month_title(day: string): string {
  const { year, month } = parts(day);
  return current_language() === 'en' ? month_label(day) : `${year} 年 ${month} 月`;
}

export function ReminderPicker({ request, done }: Props) {
  const today = day_text();
  const [chosen, setChosen] = useState(today);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const dialog = useRef<HTMLDialogElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const closed = useRef(false);

  const finish = (day: string | null, refocus = true) => {
    if (closed.current) return;
    closed.current = true;
    const { view, doc, pos } = request;
    if (day && view.state.doc === doc && view.state.selection.main.head === pos) insert_date(view, day);
    dialog.current?.close();
    done();
    if (refocus && view.dom.isConnected) view.focus();
  };

  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (!element.open) element.showModal();
    const measure = () => setPosition(place(request, element));
    measure();
    window.addEventListener('resize', measure);
    const lost = () => finish(null, false);
    window.addEventListener('blur', lost);
    return () => {
      window.removeEventListener('resize', measure);
      window.removeEventListener('blur', lost);
    };
  }, [request]);

  useEffect(() => {
    grid.current?.querySelector<HTMLButtonElement>(`button[data-day="${chosen}"]`)?.focus();
  }, [chosen]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.metaKey || event.altKey || event.ctrlKey || event.isComposing) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      finish(null);
      return;
    }
    if (event.key === 'Home') {
      event.preventDefault();
      setChosen(today);
      return;
    }
    const next = moved(chosen, event.key);
    if (next === undefined) {
      if (['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown'].includes(event.key)) {
        event.preventDefault();
      }
      return;
    }
    event.preventDefault();
    setChosen(next);
  };

  const onPointerDown = (event: MouseEvent) => {
    const element = dialog.current;
    if (!element || event.target !== element) return;
    const box = element.getBoundingClientRect();
    const outside =
      event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
    if (outside) finish(null);
  };

  const month = chosen.slice(0, 7);
  const cells = month_cells(chosen);
  return (
    <dialog
      ref={dialog}
      class="reminder-picker"
      aria-label={pick_language_text('選擇提醒日期', 'Choose reminder date')}
      style={position ? { left: `${position.left}px`, top: `${position.top}px`, margin: 0 } : { margin: 0 }}
      onKeyDown={onKeyDown}
      onMouseDown={onPointerDown}
      onCancel={(event) => {
        event.preventDefault();
        finish(null);
      }}
    >
      <div class="picker-head">
        <button
          type="button"
          class="picker-prev"
          aria-label={translate('上一個月')}
          title={translate('上一個月')}
          disabled={month <= '1900-01'}
          onClick={() => setChosen(shift_month(chosen, -1))}
        >
          ‹
        </button>
        <span class="picker-title">{month_title(chosen)}</span>
        <button type="button" class="picker-today" onClick={() => finish(today)}>
          {translate('今天')}
        </button>
        <button
          type="button"
          class="picker-next"
          aria-label={translate('下一個月')}
          title={translate('下一個月')}
          disabled={month >= '9999-12'}
          onClick={() => setChosen(shift_month(chosen, 1))}
        >
          ›
        </button>
      </div>
      <div class="picker-grid" ref={grid} role="grid">
        {weekday_labels().map((label) => (
          <span class="picker-weekday" key={label}>
            {label}
          </span>
        ))}
        {cells.map((day, i) =>
          day === null ? (
            <span class="picker-blank" key={`blank-${i}`} />
          ) : (
            <button
              type="button"
              key={day}
              data-day={day}
              class="picker-day"
              aria-label={day}
              aria-pressed={day === chosen}
              aria-current={day === today ? 'date' : undefined}
              tabIndex={day === chosen ? 0 : -1}
              onClick={() => finish(day)}
            >
              {Number(day.slice(8))}
            </button>
          ),
        )}
      </div>
    </dialog>
  );
}
