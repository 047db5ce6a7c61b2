// One entry of a column: task box, fold toggle, the line, and the row actions. The text
// is rendered as text nodes only.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { translate } from '../i18n/messages';
import { is_daily_entry, link_pieces, resolve_link_entry, shown_links, type Entry } from '../model';
import { drag_payload_text, drag_type } from '../model/drag';
import { mark_reminders } from '../model/reminders';
import type { PageStore } from '../store/page_store';
import { tag_classes } from './tag_button';
import { remeasure_fold, watch_fold } from './fold_measure';
import { Icon } from './icon';

export interface EntryRowProps {
  store: PageStore;
  entry: Entry;
  tag: string;
  pinned: boolean;
  omit: string;
}

// Room the row keeps beside its title: the gutter of the line button.
const title_slack_px = 14;
const action_room_px = 22;

function Reminded({ entry, text }: { entry: Entry; text: string }) {
  return (
    <>
      {mark_reminders(entry, text).map((piece) =>
        piece.marker ? <Icon name="reminder" class="reminder-marker" /> : piece.text,
      )}
    </>
  );
}

// The title with its wiki links drawn as links; a press on one follows it.
function Title({ store, entry }: { store: PageStore; entry: Entry }) {
  const first = entry.body.includes('[[') ? entry.body.split('\n', 1)[0] : '';
  const pieces = link_pieces(entry.title, shown_links(first));
  if (pieces.length === 1 && pieces[0].link === undefined) return <Reminded entry={entry} text={entry.title} />;
  return (
    <>
      {pieces.map((piece) =>
        piece.link === undefined ? (
          <Reminded entry={entry} text={piece.text} />
        ) : (
          <span
            class="wiki-link"
            onClick={(event) => {
              if (event.altKey) return;
              event.stopPropagation();
              void store.wiki(piece.link!, entry.id);
            }}
          >
            {piece.text}
          </span>
        ),
      )}
    </>
  );
}

function has_marker(text: string): boolean {
  return /📅|📆|🗓|>/u.test(text);
}

// After a keyboard tick hides the row, the focus stays in the column.
function keep_focus_in_column(column: string): void {
  requestAnimationFrame(() => {
    if (document.activeElement && document.activeElement !== document.body) return;
    const scope = [...document.querySelectorAll<HTMLElement>('.column[data-col]')].find(
      (element) => element.dataset.col === column,
    );
    const next =
      scope?.querySelector<HTMLElement>('.task-switch, .dayname, .tagname, .pane-more') ??
      document.querySelector<HTMLElement>('.pane .pane-more');
    next?.focus();
  });
}

export function EntryRow({ store, entry, tag, pinned, omit }: EntryRowProps) {
  const row = useRef<HTMLDivElement>(null);
  const title = useRef<HTMLSpanElement>(null);
  const chip = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [overflows, setOverflows] = useState(false);

  const daily = is_daily_entry(entry);
  const continuation = entry.continuation ?? '';
  const shownTags = entry.tags.filter((name) => name !== omit);
  const checked = entry.task?.checked === true;
  const linked = entry.link !== undefined && entry.link !== '';
  const target = resolve_link_entry(store.index, entry);
  const focusing = store.concentration.active?.id === target.id;
  const canFold = continuation !== '' || overflows;
  const unfolded = open && canFold;
  const secondary = (daily ? 1 : 0) + (linked ? 1 : 0) + 1 + (daily && shownTags.length === 0 ? 1 : 0);

  // Folding depends on the title fitting: measured whenever a part changes size, and on
  // the next frame after the text, tags, date, link or task box changed.
  const measure = useRef<() => () => void>(() => () => {});
  measure.current = () => {
    const line = row.current;
    const text = title.current;
    if (!line || !text) return () => {};
    const box = line.querySelector<HTMLElement>('.task-switch')?.offsetWidth ?? 0;
    const tagWidth = chip.current?.offsetWidth ?? 0;
    // An unfolded title wraps, so its width says nothing; it stays foldable meanwhile.
    const folded = !line.querySelector('.line.multiline');
    const fits = folded && text.getBoundingClientRect().width <= line.clientWidth - title_slack_px - box - tagWidth;
    const room = !fits || continuation !== '' ? [`${tagWidth}px`, `${tagWidth + action_room_px * secondary}px`] : null;
    return () => {
      setOverflows(!fits);
      if (room) {
        line.style.setProperty('--tag-room', room[0]);
        line.style.setProperty('--fold-room', room[1]);
      } else {
        line.style.removeProperty('--tag-room');
        line.style.removeProperty('--fold-room');
      }
    };
  };

  useEffect(() => {
    const element = row.current;
    if (!element) return;
    return watch_fold(element, [title.current, chip.current], () => measure.current());
  }, [shownTags.length > 0]);

  useEffect(() => {
    if (row.current) remeasure_fold(row.current);
  }, [entry.title, continuation, shownTags.join('\n'), entry.date, entry.link, entry.task?.checked, secondary]);

  useLayoutEffect(() => {
    if (!canFold && open) setOpen(false);
  }, [canFold, open]);

  const toggleFold = () => {
    const next = !unfolded;
    setOpen(next);
    if (!next) return;
    requestAnimationFrame(() => {
      const element = row.current;
      const list = element?.closest<HTMLElement>('.entries');
      if (!element || !list) return;
      const rowBox = element.getBoundingClientRect();
      const listBox = list.getBoundingClientRect();
      const below = rowBox.bottom - listBox.bottom;
      if (below > 0) list.scrollTop += Math.min(below, rowBox.top - listBox.top);
    });
  };

  const onTask = (event: MouseEvent) => {
    const box = event.currentTarget as HTMLElement;
    const byKeyboard = box.matches(':focus-visible');
    const column = box.closest<HTMLElement>('.column')?.dataset.col ?? '';
    void Promise.resolve(store.toggleTask(entry)).then(() => {
      if (byKeyboard && store.hideCompleted) keep_focus_in_column(column);
    });
  };

  const onLine = (event: MouseEvent) => {
    if (linked && !event.altKey) void store.wiki(entry.link!, entry.id);
    else void store.edit(entry);
  };

  const onPin = () => {
    if (!pinned) row.current?.closest('.entries')?.scrollTo({ top: 0 });
    void store.pin(entry.id);
  };

  const onDragStart = (event: DragEvent) => {
    if (!event.dataTransfer) return;
    event.dataTransfer.setData(drag_type, drag_payload_text(entry.id, tag));
    event.dataTransfer.effectAllowed = 'copyMove';
  };

  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    store.entryTarget = { id: entry.id, x: event.clientX, y: event.clientY };
    store.setPanel('entryMenu');
  };

  const tagLabel =
    entry.tags.length > 0 ? translate('管理標籤 #') + entry.tags.join(' #') : translate('新增標籤');
  const fullText = unfolded && continuation !== '' ? `${entry.title} ${continuation}` : entry.title;
  const selected = store.session !== null && store.selected === entry.id;
  const classes = ['entry', selected ? 'selected' : ''].filter(Boolean).join(' ');
  const lineClasses = ['line', unfolded ? 'multiline' : '', linked ? 'linked' : '', checked ? 'completed' : '']
    .filter(Boolean)
    .join(' ');

  return (
    <div
      ref={row}
      class={classes}
      data-item={entry.id}
      data-note-id={entry.id}
      data-focusing={focusing ? '' : undefined}
      draggable={daily}
      onDragStart={daily ? onDragStart : undefined}
      onContextMenu={onContextMenu}
    >
      {entry.task && (
        <button
          class="task-switch"
          role="checkbox"
          aria-checked={checked}
          aria-busy={store.taskBusy.has(entry.id)}
          title={translate(checked ? '標為未完成' : '標為已完成')}
          aria-label={`${translate('切換任務完成狀態')} · ${entry.title}`}
          onClick={onTask}
          onKeyDown={(event) => {
            if (event.key !== 'Enter') return;
            event.preventDefault();
            if (!event.repeat) (event.currentTarget as HTMLElement).click();
          }}
        />
      )}
      {canFold && (
        <button
          class="fold-toggle"
          aria-expanded={unfolded}
          title={translate(unfolded ? '收合文字' : '展開全文')}
          aria-label={translate(unfolded ? '收合文字' : '展開全文')}
          onMouseDown={(event) => event.preventDefault()}
          onClick={toggleFold}
        >
          <Icon name="caretRight" />
        </button>
      )}
      <button
        class={lineClasses}
        aria-current={selected ? 'true' : undefined}
        aria-label={has_marker(entry.body) ? fullText : undefined}
        onClick={onLine}
      >
        <span ref={title} class="title">
          <Title store={store} entry={entry} />
        </span>
        {unfolded && continuation !== '' && (
          <span class="continuation">
            <Reminded entry={entry} text={continuation} />
          </span>
        )}
      </button>
      <div class={shownTags.length > 0 ? 'row-actions has-tags' : 'row-actions'}>
        {daily && (
          <button
            class="secondary-action trash"
            title={translate('移到垃圾桶')}
            aria-label={translate('移到垃圾桶')}
            onClick={() => void store.discard(entry)}
          >
            <Icon name="trash" />
          </button>
        )}
        {linked && (
          <button
            class="secondary-action edit-reference"
            title={translate('編輯引用文字')}
            aria-label={translate('編輯引用文字')}
            onClick={() => void store.edit(entry)}
          >
            …
          </button>
        )}
        <button
          class={pinned ? 'secondary-action pin-control pinned' : 'secondary-action pin-control'}
          title={translate(pinned ? '取消釘選' : '釘選')}
          aria-label={translate(pinned ? '取消釘選' : '釘選')}
          aria-pressed={pinned}
          onClick={onPin}
        >
          <Icon name={pinned ? 'unpin' : 'pin'} />
        </button>
        {daily && shownTags.length === 0 && (
          <button
            class="secondary-action add-tag"
            title={tagLabel}
            aria-label={tagLabel}
            onClick={(event) => store.chooseTag(entry, entry.tags[0] ?? '', event.currentTarget as HTMLElement)}
          >
            <Icon name="tag" />
          </button>
        )}
        {shownTags.length > 0 && (
          <button
            ref={chip}
            class={`item-tag ${tag_classes(shownTags[0])}`}
            title={tagLabel}
            aria-label={tagLabel}
            onClick={(event) => store.chooseTag(entry, shownTags[0], event.currentTarget as HTMLElement)}
          >
            <span class="tag-label">#{shownTags[0]}</span>
            {shownTags.length > 1 && <span class="tag-count">+{shownTags.length - 1}</span>}
          </button>
        )}
      </div>
    </div>
  );
}
