// The open note or entry in the side pane: its header, its focus line, the conflict bar
// and the Markdown editor.
import { MarkdownEditor } from '../editor/markdown_editor';
import { shared_editor_props } from './editor_props';
import { translate } from '../i18n/messages';
import { clear_filter_title, note_focus_text } from '../i18n/panel_labels';
import { is_daily_entry, note_name, resolve_link_entry, type Entry } from '../model';
import type { FocusItemTotal, FocusSummary } from '../model/focus_summary';
import { indexed_entry } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import { Icon } from './icon';
import { MoreOptionsButton } from './more_options';

// "05/03  09:41" for a daily entry, the file name for a note.
export function place_label(item: Entry): string {
  if (!is_daily_entry(item)) return note_name(item.path);
  return `${item.date.slice(5, 7)}/${item.date.slice(8, 10)}  ${item.time.slice(0, 5)}`;
}

function back_label(store: PageStore): string {
  if (store.mode === 'focus') return translate('返回專注統計\u3000Esc');
  return translate(store.weekDay ? '返回日曆\u3000Esc' : '返回所有釘選\u3000Esc');
}

export function NoteFocusSummary({ store, item, id }: { store: PageStore; item: FocusItemTotal | undefined; id: string }) {
  if (!item) return null;
  return (
    <button
      type="button"
      class="note-focus"
      title={translate('查看這則筆記的專注紀錄')}
      onClick={() => void store.changeMode('focus', id, item.lastDay)}
    >
      {note_focus_text(item.ms, item.sessions.size)}
    </button>
  );
}

function IconButton(props: { label: string; icon: Parameters<typeof Icon>[0]['name']; class?: string; onClick: () => void }) {
  const { label, icon, onClick } = props;
  return (
    <button type="button" class={props.class} title={label} aria-label={label} onClick={onClick}>
      <Icon name={icon} />
    </button>
  );
}

export function NotePane({ store, summary }: { store: PageStore; summary: FocusSummary }) {
  const session = store.session!;
  const item = session.item;
  const highlighted = store.selected ? indexed_entry(store.index, store.selected) : undefined;
  const target = highlighted && highlighted.id !== item.id && highlighted.link !== undefined ? highlighted : item;
  const pinned = store.config.pins.includes(target.id);
  const resolved = resolve_link_entry(store.index, indexed_entry(store.index, item.id) ?? item).id;
  const reveal = () => store.call('reveal', { path: item.path }).catch((failure) => store.report(failure));

  return (
    <section class="note-pane" aria-label={translate('筆記內文')}>
      <header class="note-head">
        <IconButton label={back_label(store)} icon="arrowLeft" onClick={() => void store.closeNote()} />
        <span class="note-place" title={item.path}>
          {place_label(item)}
        </span>
        {store.mode === 'date' && store.pinFilter && (
          <button
            type="button"
            class={`filter-chip tag-ink`}
            title={clear_filter_title(store.pinFilter)}
            onClick={() => {
              store.pinFilter = '';
              store.changed();
            }}
          >
            #{store.pinFilter}
            <Icon name="close" />
          </button>
        )}
        {store.saving && <span class="note-saving">{translate('儲存中')}</span>}
        <IconButton label={translate('反向連結')} icon="link" onClick={() => store.setPanel('links')} />
        <IconButton label={translate('在檔案管理員中顯示')} icon="folder" onClick={() => void reveal()} />
        <IconButton label={translate(pinned ? '取消釘選' : '釘選')} icon={pinned ? 'unpin' : 'pin'} onClick={() => void store.pin(target.id)} />
        {is_daily_entry(item) && target === item && (
          <IconButton label={translate('移到垃圾桶')} icon="trash" class="trash-entry" onClick={() => void store.discard(item)} />
        )}
        <MoreOptionsButton store={store} />
      </header>
      <NoteFocusSummary store={store} item={summary.items.get(resolved)} id={resolved} />
      {session.error && (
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
      )}
      <div class="note-editor">
        <MarkdownEditor
          {...shared_editor_props(store)}
          quick={false}
          dailyEntry={is_daily_entry(item)}
          identity={session.key}
          initial={session.text}
          ready={(view) => {
            store.note = view;
          }}
          change={(text) => store.changeText(text)}
          blur={() => void store.flush()}
        />
      </div>
    </section>
  );
}
