// The search, note-switch and command finders: a field over a list of rows. Search asks
// the native side 75 ms after the last edit, and only the answer to the latest request
// is shown. Until the answer to the query in the field has come, the search is running:
// Enter then waits for that answer and acts on its chosen row.
import { memo } from 'preact/compat';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { key_label } from '../i18n/key_labels';
import { create_note_label } from '../i18n/panel_labels';
import { translate } from '../i18n/messages';
import { entry_from_doc } from '../model';
import {
  command_rows,
  finder_query,
  LatestRequest,
  note_candidates,
  note_rows,
  type LookupAction,
  type LookupMode,
  type LookupRow,
} from '../model/finder_rows';
import { highlight_parts } from '../model/highlight';
import { indexed_doc, indexed_entry } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import { CommandList } from './command_list';
import { composing, reveal } from './panel_keys';

export const search_delay_ms = 75;

const placeholders: Record<LookupMode, string> = {
  commands: '輸入指令…',
  switch: '輸入筆記名稱，或建立新筆記…',
  search: '搜尋 Markdown 內容…',
};

interface Answer {
  text: string;
  paths: string[];
}

function run(store: PageStore, action: LookupAction, commands: ReturnType<typeof CommandList>): void {
  switch (action.kind) {
    case 'entry':
      void store.edit(indexed_entry(store.index, action.entry.id) ?? action.entry);
      return;
    case 'note': {
      const doc = indexed_doc(store.index, action.path);
      const entry = indexed_entry(store.index, action.path) ?? (doc ? entry_from_doc(doc) : undefined);
      if (entry) void store.edit(entry);
      return;
    }
    case 'create':
      // The name is a link target: the native side checks it before any file is made.
      void store.wiki(action.name);
      return;
    case 'command':
      commands[action.index]?.go();
  }
}

// The label with the query's places marked, each part its own text node.
function Highlighted({ text, query }: { text: string; query: string }) {
  return (
    <>
      {highlight_parts(text, query).map((part) => (part.hit ? <mark>{part.text}</mark> : part.text))}
    </>
  );
}

interface ItemProps {
  row: LookupRow;
  chosen: boolean;
  query: string;
  pick: (row: LookupRow) => void;
}

// One row; a key press or an answer that leaves a row as it was does not draw it again.
const LookupItem = memo(
  function LookupItem({ row, chosen, query, pick }: ItemProps) {
    return (
      <li
        role="option"
        aria-selected={chosen}
        class={chosen ? 'chosen' : undefined}
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => pick(row)}
      >
        <span class="label">
          {row.go.kind === 'create' ? create_note_label(row.label) : <Highlighted text={row.label} query={query} />}
        </span>
        <span class="meta">{row.go.kind === 'create' ? translate('筆記') : row.go.kind === 'command' ? key_label(row.meta) : row.meta}</span>
      </li>
    );
  },
  // The row shown stays while its text does; choosing it acts on the row it is now.
  (a, b) =>
    a.chosen === b.chosen &&
    a.query === b.query &&
    a.row.id === b.row.id &&
    a.row.label === b.row.label &&
    a.row.meta === b.row.meta &&
    a.row.go.kind === b.row.go.kind,
);

// Rows drawn at once for a new list; the rest follow a page a frame. An answer can bring
// hundreds of rows, a dozen are in view, and making every row before the first frame held
// that frame up for as long as the search itself took.
const rows_per_frame = 24;

// How many of `rows` to draw: a page more each frame until all are, and always the chosen
// row. Only a new query starts again from one page: the same rows made anew (a store
// change) keep what is drawn, and where the list was scrolled to.
function useDrawnRows(rows: readonly LookupRow[], query: string, at: number): number {
  const [drawn, setDrawn] = useState({ query, count: rows_per_frame });
  const count = Math.min(rows.length, Math.max(drawn.query === query ? drawn.count : rows_per_frame, at + 1));
  useEffect(() => {
    if (count >= rows.length) return;
    const frame = requestAnimationFrame(() => setDrawn({ query, count: count + rows_per_frame }));
    return () => cancelAnimationFrame(frame);
  }, [rows, query, count]);
  return count;
}

export function LookupList({ store, mode }: { store: PageStore; mode: LookupMode }) {
  const [text, setText] = useState('');
  const [chosen, setChosen] = useState(0);
  const [answer, setAnswer] = useState<Answer | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const latest = useMemo(() => new LatestRequest(), []);
  const enterWaits = useRef(false);
  const q = finder_query(text);
  const searching = mode === 'search' && q !== '' && (answer === null || finder_query(answer.text) !== q);

  useEffect(() => field.current?.focus(), []);

  useEffect(() => {
    if (mode !== 'search' || q === '') {
      latest.cancel();
      return;
    }
    const typed = text;
    const timer = setTimeout(() => {
      const request = latest.begin();
      store.call<string[]>('search', { query: q }).then(
        (paths) => {
          if (latest.current(request)) setAnswer({ text: typed, paths: Array.isArray(paths) ? paths : [] });
        },
        (failure) => {
          if (!latest.current(request)) return;
          enterWaits.current = false;
          store.report(failure);
        },
      );
    }, search_delay_ms);
    return () => {
      clearTimeout(timer);
      latest.cancel();
    };
  }, [mode, q]);

  const commands = mode === 'commands' ? CommandList(store) : [];
  const docs = store.docs;
  const rows: LookupRow[] = useMemo(() => {
    if (mode === 'commands') return command_rows(commands, text);
    if (mode === 'search' && q !== '') {
      // The last answer stands, with the text it answered, until the next one comes; before
      // the first one there are no rows, only the running search.
      if (!answer) return [];
      const candidates = note_candidates(docs, store.index.byPath, finder_query(answer.text), answer.paths);
      return note_rows({ mode, text: answer.text, candidates });
    }
    return note_rows({ mode, text, candidates: note_candidates(docs, store.index.byPath, q, null) });
  }, [mode, text, answer, docs, store.version]);

  const at = rows.length === 0 ? 0 : Math.min(chosen, rows.length - 1);

  useEffect(() => reveal(list.current, list.current?.querySelector('.chosen')), [at, rows]);

  // An Enter pressed while the search ran acts on the answer once it is there.
  useEffect(() => {
    if (!enterWaits.current || searching) return;
    enterWaits.current = false;
    if (rows.length > 0) run(store, rows[at].go, commands);
  }, [answer]);

  const shown_query = mode === 'search' && q !== '' ? (answer?.text ?? '') : text;
  const drawn = useDrawnRows(rows, shown_query, at);
  const picked = useRef<(row: LookupRow) => void>(() => undefined);
  picked.current = (row) => run(store, row.go, commands);
  const pick = useMemo(() => (row: LookupRow) => picked.current(row), []);

  return (
    <div class="finder">
      <input
        ref={field}
        class="find"
        type="text"
        value={text}
        placeholder={translate(placeholders[mode])}
        aria-label={translate(placeholders[mode])}
        spellcheck={false}
        onInput={(event) => {
          setText(event.currentTarget.value);
          setChosen(0);
          enterWaits.current = false;
        }}
        onKeyDown={(event) => {
          if (composing(event)) return;
          if (event.key === 'Enter' && searching) {
            event.preventDefault();
            enterWaits.current = true;
            return;
          }
          if (rows.length === 0) return;
          if (event.key === 'Enter') {
            event.preventDefault();
            run(store, rows[at].go, commands);
          } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            const step = event.key === 'ArrowDown' ? 1 : -1;
            setChosen((at + step + rows.length) % rows.length);
          }
        }}
      />
      <ul ref={list} class="results" role="listbox" aria-busy={searching}>
        {rows.length === 0 ? (
          <li class="empty" role={searching ? 'status' : undefined}>
            {translate(searching ? '搜尋中…' : q !== '' ? '沒有符合的結果' : '還沒有筆記')}
          </li>
        ) : (
          rows.slice(0, drawn).map((row, i) => (
            <LookupItem key={row.id} row={row} chosen={i === at} query={mode === 'commands' ? '' : shown_query} pick={pick} />
          ))
        )}
      </ul>
    </div>
  );
}
