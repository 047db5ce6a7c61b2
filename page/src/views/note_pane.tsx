// The open note or daily entry in the side pane: its header, the conflict bar while a
// save cannot go through, and the note editor.
import { translate } from '../i18n/messages';
import { MarkdownEditor } from '../editor/markdown_editor';
import { shared_editor_props } from './editor_props';
import { is_daily_entry, note_name } from '../model';
import type { Entry } from '../store/note_model';
import type { EditSession, PageStore } from '../store/page_store';

// A daily entry by its month, day and time; a note by its file name.
function place_of(item: Entry): string {
  if (!is_daily_entry(item)) return note_name(item.path);
  return `${item.date.slice(5, 7)}/${item.date.slice(8, 10)}  ${item.time.slice(0, 5)}`;
}

function ConflictBar({ store, session }: { store: PageStore; session: EditSession }) {
  return (
    <div class="conflict-bar" role="alert">
      <span class="conflict-label" title={session.error}>
        {translate('草稿未儲存')}
      </span>
      <button type="button" class="conflict-copy" onClick={() => void store.conflict(true)}>
        {translate('另存副本')}
      </button>
      <button type="button" class="conflict-reload" onClick={() => void store.conflict(false)}>
        {translate('捨棄草稿並重載')}
      </button>
    </div>
  );
}

export function NotePane({ store, session }: { store: PageStore; session: EditSession }) {
  const back = translate('返回所有釘選\u3000Esc');
  return (
    <section class="note-pane" aria-label={translate('筆記內文')}>
      <header class="note-head">
        <button type="button" class="note-back" title={back} aria-label={back} onClick={() => void store.closeNote()}>
          ←
        </button>
        <span class="note-place" title={session.item.path}>
          {place_of(session.item)}
        </span>
        {store.saving ? <span class="note-saving">{translate('儲存中')}</span> : null}
      </header>
      {session.error ? <ConflictBar store={store} session={session} /> : null}
      <MarkdownEditor
        {...shared_editor_props(store)}
        quick={false}
        dailyEntry={is_daily_entry(session.item)}
        identity={session.key}
        initial={session.text}
        ready={(view) => {
          store.note = view;
        }}
        change={(text) => store.changeText(text)}
        blur={() => void store.flush()}
      />
    </section>
  );
}
