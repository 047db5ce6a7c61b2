// The capture field's list of note suggestions: a virtual list drawn 10 rows at a time
// from the suggester's lazy sequence, steered by keys taken before the editor sees them.
// Pressing it never takes the focus from the editor.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { pick_language_text } from '../i18n/messages';
import { is_daily_entry, take_batch, BATCH_SIZE, type SuggestionCandidate } from '../model';
import {
  first_for_active,
  label_parts,
  LIST_ID,
  RENDERED,
  ROW_HEIGHT,
  scrolled,
  visible_rows,
} from './suggestion_rows';
import type { SuggestionRequest } from './types';

export interface PopupKeys {
  current: ((event: KeyboardEvent) => boolean) | null;
  // The popup that set `current`: a popup for a new term mounts before the old one leaves.
  owner: object | null;
}

interface Props {
  request: SuggestionRequest;
  close: () => void;
  keys: PopupKeys;
}

function bar_bottom(request: SuggestionRequest): number {
  const bar = request.view.dom.closest('.capture') ?? request.view.dom;
  return bar.getBoundingClientRect().bottom;
}

function Row({ row, index, term, active, open, choose }: {
  row: SuggestionCandidate;
  index: number;
  term: string;
  active: boolean;
  open: boolean;
  choose: (row: SuggestionCandidate) => void;
}) {
  const parts = label_parts(row.label, term);
  const detail = is_daily_entry(row.item) ? row.item.date : row.item.path;
  return (
    <li
      role="option"
      id={`${LIST_ID}-${index}`}
      class={active ? 'history-row active' : 'history-row'}
      aria-selected={active ? true : undefined}
      aria-setsize={open ? -1 : undefined}
      aria-posinset={open ? index + 1 : undefined}
      title={`${row.label}\n${row.item.path}`}
      onMouseDown={(event) => {
        event.preventDefault();
        if (event.button === 0) choose(row);
      }}
    >
      <span class="history-label">
        {parts.before}
        {parts.match ? <mark class="history-match">{parts.match}</mark> : null}
        {parts.after}
        {parts.tail ? <span class="history-label-tail">{parts.tail}</span> : null}
      </span>
      <span class="history-detail">{detail}</span>
    </li>
  );
}

export function SuggestionPopup({ request, close, keys }: Props) {
  const { view, term } = request;
  const [rows, setRows] = useState(request.rows);
  const [ended, setEnded] = useState(request.rows.length < BATCH_SIZE);
  const [first, setFirst] = useState(0);
  const [active, setActive] = useState(-1);
  const [visible, setVisible] = useState(() => visible_rows(window.innerHeight, bar_bottom(request)));
  const list = useRef<HTMLUListElement>(null);
  const me = useRef({}).current;
  const height = visible * ROW_HEIGHT;

  // Loads the next batch, and answers the rows loaded after it.
  const loadMore = (): SuggestionCandidate[] => {
    if (ended) return rows;
    const batch = take_batch(request.rest);
    if (batch.length < BATCH_SIZE) setEnded(true);
    const next = rows.concat(batch);
    setRows(next);
    return next;
  };

  const choose = (row: SuggestionCandidate) => {
    close();
    if (view.hasFocus && view.state.doc === request.doc) request.choose(row, request.end - term.length, request.end);
  };

  const scrollTo = (index: number) => {
    const element = list.current;
    if (!element) return;
    const top = index * ROW_HEIGHT;
    if (top < element.scrollTop) element.scrollTop = top;
    else if (top + ROW_HEIGHT > element.scrollTop + height) element.scrollTop = top + ROW_HEIGHT - height;
  };

  const moveTo = (target: number) => {
    let loaded = rows;
    if (target >= loaded.length && !ended) loaded = loadMore();
    const next = Math.max(0, Math.min(target, loaded.length - 1));
    setActive(next);
    setFirst(first_for_active(next, loaded.length));
    scrollTo(next);
  };

  keys.owner = me;
  keys.current = (event: KeyboardEvent) => {
    if (!view.hasFocus || view.composing || view.state.doc !== request.doc) return false;
    if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return false;
    const element = list.current;
    const firstVisible = element ? Math.floor(element.scrollTop / ROW_HEIGHT) : 0;
    const page = Math.max(1, visible);
    switch (event.key) {
      case 'Escape':
        close();
        return true;
      case 'Enter':
        if (active < 0) return false;
        choose(rows[active]);
        return true;
      case 'Tab':
        choose(rows[active < 0 ? 0 : active]);
        return true;
      case 'ArrowDown':
        moveTo(active < 0 ? firstVisible : active + 1);
        return true;
      case 'ArrowUp':
        moveTo(active < 0 ? Math.min(rows.length - 1, firstVisible + page - 1) : active - 1);
        return true;
      case 'PageDown':
        moveTo(active < 0 ? firstVisible + page - 1 : active + page);
        return true;
      case 'PageUp':
        moveTo(active < 0 ? firstVisible : active - page);
        return true;
      default:
        return false;
    }
  };
  useEffect(
    () => () => {
      if (keys.owner !== me) return;
      keys.current = null;
      keys.owner = null;
    },
    [keys],
  );

  useLayoutEffect(() => {
    if (list.current) list.current.scrollTop = 0;
  }, []);

  useEffect(() => {
    const measure = () => setVisible(visible_rows(window.innerHeight, bar_bottom(request)));
    window.addEventListener('resize', measure);
    const bar = view.dom.closest('.capture');
    const observer = typeof ResizeObserver === 'function' && bar ? new ResizeObserver(measure) : null;
    if (bar) observer?.observe(bar);
    return () => {
      window.removeEventListener('resize', measure);
      observer?.disconnect();
    };
  }, [request]);

  // The editor points to the list while it is open.
  useEffect(() => {
    const content = view.contentDOM;
    content.setAttribute('aria-controls', LIST_ID);
    content.setAttribute('aria-expanded', 'true');
    if (active >= 0) content.setAttribute('aria-activedescendant', `${LIST_ID}-${active}`);
    else content.removeAttribute('aria-activedescendant');
    return () => {
      content.removeAttribute('aria-controls');
      content.removeAttribute('aria-expanded');
      content.removeAttribute('aria-activedescendant');
    };
  }, [view, active]);

  const onScroll = () => {
    const element = list.current;
    if (!element) return;
    const at = scrolled(element.scrollTop, height, rows.length, ended);
    const loaded = at.loadMore ? loadMore().length : rows.length;
    setFirst(Math.max(0, Math.min(at.firstVisible - 2, loaded - RENDERED)));
    if (active >= 0 && (active < at.firstVisible || active >= at.visibleEnd)) setActive(-1);
  };

  const shown = rows.slice(first, first + RENDERED);
  const after = Math.max(0, rows.length - first - shown.length);
  return (
    <div class="tm-suggestions history-popup" onMouseDown={(event) => event.preventDefault()}>
      <ul
        id={LIST_ID}
        role="listbox"
        aria-label={pick_language_text('自動帶入', 'Note suggestions')}
        ref={list}
        style={{ height: `${Math.min(height, rows.length * ROW_HEIGHT)}px` }}
        onScroll={onScroll}
      >
        <li class="history-spacer" aria-hidden="true" style={{ height: `${first * ROW_HEIGHT}px` }} />
        {shown.map((row, i) => (
          <Row
            key={row.item.id}
            row={row}
            index={first + i}
            term={term}
            active={first + i === active}
            open={!ended}
            choose={choose}
          />
        ))}
        <li class="history-spacer" aria-hidden="true" style={{ height: `${after * ROW_HEIGHT}px` }} />
      </ul>
      <div class="history-hint">
        <span>{active < 0 ? pick_language_text('Tab 帶入首筆', 'Tab insert first') : pick_language_text('Enter 帶入', 'Enter insert')}</span>
        <span>{pick_language_text('↑ ↓ 選擇', '↑ ↓ select')}</span>
        <span>{pick_language_text('Esc 關閉', 'Esc close')}</span>
      </div>
    </div>
  );
}
