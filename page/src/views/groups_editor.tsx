// The tag groups editor: a modal dialog in which the registered tags are arranged into
// named groups by clicking and by drag and drop. Edits stay in the dialog until Done
// writes the groups and the registry in one settings write.
import { useEffect, useRef, useState } from 'preact/hooks';
import { translate } from '../i18n/messages';
import { key_label } from '../i18n/key_labels';
import { delete_group_title, remove_member_title } from '../i18n/panel_labels';
import { is_valid_tag } from '../model';
import {
  add_group,
  card_tags,
  check_groups,
  delete_group,
  drop_tag,
  library_tags,
  move_chip,
  open_groups_draft,
  remove_chip,
  rename_group,
  select_card,
  toggle_tag,
  UNGROUPED,
  type GroupsDraft,
} from '../model/tag_groups';
import { tag_query } from '../model/tag_picker';
import type { PageStore } from '../store/page_store';
import { Icon } from './icon';
import { OverlayLayer } from './overlay_layer';
import { composing, cycle_tab, reveal } from './panel_keys';
import { tag_classes } from './tag_button';

export const tag_drag_type = 'application/x-quillnest-tag';
const edge_px = 18;
const scroll_step_px = 12;

type Target = number | 'new';

interface Drag {
  tag: string;
  source: number | null;
}

interface Indicator {
  target: Target;
  index: number;
}

// Where a tag dragged over a card would go: before the chip under the pointer, after it
// past its middle, or at the end.
function insertion_index(event: DragEvent, card: HTMLElement): number {
  const chips = [...card.querySelectorAll<HTMLElement>('.chip')];
  const chip = (event.target as Element | null)?.closest?.('.chip');
  const at = chip ? chips.indexOf(chip as HTMLElement) : -1;
  if (at < 0) return chips.length;
  const rect = chip!.getBoundingClientRect();
  return at + (event.clientX > rect.left + rect.width / 2 ? 1 : 0);
}

function library_title(draft: GroupsDraft, tag: string, held: boolean): string {
  if (draft.selected === UNGROUPED) {
    if (held) return `${translate('取消登記 #')}${tag}`;
    return draft.registered.includes(tag) ? translate('已在自訂組中') : `${translate('登記 #')}${tag}`;
  }
  return `${translate(held ? '從選取的群組移除 #' : '拖曳或點一下加入 #')}${tag}`;
}

export function GroupsEditor({ store }: { store: PageStore }) {
  const [draft, setDraft] = useState(() => open_groups_draft(store.config.groups, store.config.registeredTags, store.group));
  const [search, setSearch] = useState('');
  const [drag, setDrag] = useState<Drag | null>(null);
  const [indicator, setIndicator] = useState<Indicator | null>(null);
  const [saving, setSaving] = useState(false);
  const [nameToFocus, setNameToFocus] = useState<number | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const base = translate('未命名標籤組');

  useEffect(() => {
    field.current?.focus();
    reveal(list.current, list.current?.querySelector('.selected-group'));
  }, []);

  useEffect(() => {
    if (nameToFocus === null) return;
    const input = box.current?.querySelector<HTMLInputElement>(`input[data-key="${nameToFocus}"]`);
    input?.focus();
    input?.select();
    setNameToFocus(null);
  }, [nameToFocus]);

  const q = tag_query(search);
  const listed = library_tags(draft.registered, store.index.tagged.keys(), q);
  const creatable = is_valid_tag(q) && !listed.includes(q);
  const selected_tags = card_tags(draft, draft.selected);

  const update = (next: GroupsDraft) => setDraft(next);
  const toggle = (tag: string) => {
    const result = toggle_tag(draft, tag);
    if (result.refused) store.notify(translate('這個標籤已在自訂組中，移出最後一個自訂組後會自動回到未分類'));
    else update(result.draft);
    requestAnimationFrame(() => reveal(list.current, list.current?.querySelector('.selected-group')));
  };
  const new_group = (tag = '') => {
    const next = add_group(draft, base, tag);
    update(next);
    setNameToFocus(next.selected);
  };

  const finish = async () => {
    if (saving) return;
    const checked = check_groups(draft);
    if (!checked.ok) {
      setNameToFocus(checked.key);
      store.notify(translate(checked.problem === 'empty' ? '請輸入標籤組名稱' : '請使用不同的標籤組名稱'));
      return;
    }
    setSaving(true);
    try {
      await store.changeGroups(checked.groups, checked.registered, checked.selected);
    } finally {
      setSaving(false);
    }
  };

  // Whether Alt is down during a drag: the drag events' own flag can miss a press made
  // after the button went down (dragstart then says no Alt), so the Alt key's own
  // presses and releases count as well. Leaving the window forgets a release not seen.
  const alt_keys = useRef(false);
  useEffect(() => {
    const track = (event: Event) => {
      if (event.type === 'blur') alt_keys.current = false;
      else if ((event as KeyboardEvent).key === 'Alt') alt_keys.current = event.type === 'keydown';
    };
    const types = ['keydown', 'keyup', 'blur'];
    for (const type of types) window.addEventListener(type, track, true);
    return () => {
      for (const type of types) window.removeEventListener(type, track, true);
    };
  }, []);
  const alt_held = (event: DragEvent) => event.altKey || alt_keys.current;

  // Entering takes the drag as passing over does: a drop that follows the entering alone
  // (the last movement was the one that crossed the edge) is only taken if it was accepted.
  const over = (event: DragEvent, target: Target, card: HTMLElement | null) => {
    event.preventDefault();
    const copy = !drag || drag.source === null || alt_held(event) || target === 'new';
    if (event.dataTransfer) event.dataTransfer.dropEffect = copy ? 'copy' : 'move';
    const index = card ? insertion_index(event, card) : 0;
    if (indicator?.target !== target || indicator.index !== index) setIndicator({ target, index });
  };
  // The web view names no related target in drag events, so the point tells whether the
  // drag left the target or only moved on to another of its parts. Leaving comes after
  // entering the next target, whose mark stays.
  const leave = (event: DragEvent, target: Target) => {
    const here = event.currentTarget as HTMLElement;
    const to = event.relatedTarget as Node | null;
    const r = here.getBoundingClientRect();
    const inside = event.clientX >= r.left && event.clientX < r.right && event.clientY >= r.top && event.clientY < r.bottom;
    if (to ? !here.contains(to) : !inside) setIndicator((now) => (now?.target === target ? null : now));
  };
  const dropped = (event: DragEvent, target: Target) => {
    event.preventDefault();
    const tag = drag?.tag ?? event.dataTransfer?.getData(tag_drag_type) ?? '';
    const index = indicator?.target === target ? indicator.index : card_tags(draft, target === 'new' ? UNGROUPED : target).length;
    // Text dragged in from outside the page must be a tag name before anything is made of it.
    if (is_valid_tag(tag)) {
      const next = drop_tag(draft, { tag, source: drag?.source ?? null, target, index, alt: alt_held(event) }, base);
      update(next);
      if (target === 'new') setNameToFocus(next.selected);
    }
    setDrag(null);
    setIndicator(null);
  };
  const start_drag = (event: DragEvent, tag: string, source: number | null) => {
    event.dataTransfer?.setData(tag_drag_type, tag);
    event.dataTransfer?.setData('text/plain', `#${tag}`);
    if (event.dataTransfer) event.dataTransfer.effectAllowed = source === null ? 'copy' : 'copyMove';
    setDrag({ tag, source });
  };
  const end_drag = () => {
    setDrag(null);
    setIndicator(null);
  };

  const autoscroll = (event: DragEvent) => {
    const element = list.current;
    if (!element) return;
    const rect = element.getBoundingClientRect();
    if (event.clientY - rect.top < edge_px) element.scrollTop -= scroll_step_px;
    else if (rect.bottom - event.clientY < edge_px) element.scrollTop += scroll_step_px;
  };

  const card_view = (key: number, name: string) => {
    const tags = card_tags(draft, key);
    const ungrouped = key === UNGROUPED;
    const receiving = indicator?.target === key;
    const classes = ['group-card', draft.selected === key ? 'selected-group' : '', receiving ? 'receiving' : ''].filter(Boolean).join(' ');
    return (
      <div
        key={key}
        class={classes}
        data-key={key}
        onMouseDown={() => setDraft((now) => select_card(now, key))}
        onFocusIn={() => setDraft((now) => select_card(now, key))}
        onDragEnter={(event) => over(event, key, event.currentTarget as HTMLElement)}
        onDragOver={(event) => over(event, key, event.currentTarget as HTMLElement)}
        onDragLeave={(event) => leave(event, key)}
        onDrop={(event) => dropped(event, key)}
      >
        <div class="card-head">
          {ungrouped ? (
            <span class="card-name" title={translate('已登記但尚未加入任何自訂組的標籤')}>
              {translate('未分類標籤組')}
            </span>
          ) : (
            <input
              class="card-name"
              type="text"
              data-key={key}
              value={name}
              placeholder={translate('標籤組名稱')}
              aria-label={translate('標籤組名稱')}
              onInput={(event) => {
                const name = event.currentTarget.value;
                setDraft((now) => rename_group(now, key, name));
              }}
              onKeyDown={(event) => {
                if (event.key === 'Enter' && !composing(event) && !event.ctrlKey && !event.metaKey) {
                  event.preventDefault();
                  field.current?.focus();
                }
              }}
            />
          )}
          <span class="count">{tags.length}</span>
          {!ungrouped && (
            <button type="button" class="delete-group" title={delete_group_title(name)} aria-label={delete_group_title(name)} onClick={() => setDraft((now) => delete_group(now, key))}>
              <Icon name="trash" />
            </button>
          )}
        </div>
        <div class="chips">
          {tags.length === 0 ? (
            <p class="empty">{translate(ungrouped ? '尚未加入自訂組的標籤會顯示在這裡' : '從左側拖入標籤，或點一下標籤加入')}</p>
          ) : (
            tags.map((tag, i) => {
              const mark = receiving ? (indicator!.index === i ? ' insert-before' : indicator!.index === tags.length && i === tags.length - 1 ? ' insert-after' : '') : '';
              const title = ungrouped ? `${translate('取消登記 #')}${tag}` : remove_member_title(tag, name);
              return (
                <button
                  type="button"
                  class={`chip ${tag_classes(tag)}${mark}`}
                  title={title}
                  aria-label={title}
                  draggable
                  onDragStart={(event) => start_drag(event, tag, key)}
                  onDragEnd={end_drag}
                  onClick={() => setDraft((now) => remove_chip(now, key, tag))}
                  onKeyDown={(event) => {
                    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
                    event.preventDefault();
                    const target = event.currentTarget;
                    const step = event.key === 'ArrowLeft' ? -1 : 1;
                    setDraft((now) => move_chip(now, key, tag, step));
                    requestAnimationFrame(() => target.parentElement?.querySelector<HTMLElement>(`[data-tag="${CSS.escape(tag)}"]`)?.focus());
                  }}
                  data-tag={tag}
                >
                  #{tag}
                  <Icon name="close" />
                </button>
              );
            })
          )}
        </div>
      </div>
    );
  };

  const title = translate('管理標籤組');
  return (
    <OverlayLayer store={store} kind="groups" held={saving}>
      <div
        ref={box}
        class="popover"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && !composing(event)) {
            event.preventDefault();
            void finish();
            return;
          }
          cycle_tab(event, box.current);
        }}
      >
        <header class="groups-head">
          <h2>{title}</h2>
          <button
            type="button"
            class={indicator?.target === 'new' ? 'new-group receiving' : 'new-group'}
            onClick={() => new_group()}
            onDragEnter={(event) => over(event, 'new', null)}
            onDragOver={(event) => over(event, 'new', null)}
            onDragLeave={(event) => leave(event, 'new')}
            onDrop={(event) => dropped(event, 'new')}
          >
            <Icon name="plus" />
            <span>{translate('新增標籤組')}</span>
          </button>
          <button type="button" disabled={saving} onClick={() => store.escape()}>
            {translate('取消')}
          </button>
          <button type="button" class="finish" title={key_label('Ctrl+Enter')} disabled={saving} onClick={() => void finish()}>
            {translate('完成')}
          </button>
        </header>
        <div class="groups-body">
          <section class="library" aria-label={translate('已登記標籤')}>
            <div class="library-search">
              <Icon name="search" />
              <input
                ref={field}
                type="text"
                value={search}
                placeholder={translate('搜尋舊標籤或建立標籤')}
                aria-label={translate('搜尋或建立標籤')}
                spellcheck={false}
                onInput={(event) => setSearch(event.currentTarget.value)}
                onKeyDown={(event) => {
                  if (event.key !== 'Enter' || composing(event) || event.ctrlKey || event.metaKey) return;
                  event.preventDefault();
                  if (creatable) {
                    toggle(q);
                    setSearch('');
                    return;
                  }
                  const tag = listed.find((t) => t === q) ?? listed[0];
                  if (tag) toggle(tag);
                }}
              />
              {search !== '' && (
                <button
                  type="button"
                  class="clear"
                  title={translate('清除搜尋')}
                  aria-label={translate('清除搜尋')}
                  onClick={() => {
                    setSearch('');
                    field.current?.focus();
                  }}
                >
                  <Icon name="close" />
                </button>
              )}
            </div>
            <div class="library-tags">
              {listed.map((tag) => {
                const held = selected_tags.includes(tag);
                return (
                  <button
                    type="button"
                    class="library-tag"
                    aria-pressed={held}
                    title={library_title(draft, tag, held)}
                    draggable
                    onDragStart={(event) => start_drag(event, tag, null)}
                    onDragEnd={end_drag}
                    onClick={() => toggle(tag)}
                  >
                    <Icon name="grip" />
                    <span class={tag_classes(tag)}>#{tag}</span>
                    <Icon name={held ? 'check' : 'plus'} />
                  </button>
                );
              })}
              {creatable && (
                <button type="button" class="library-tag create" onClick={() => {
                  toggle(q);
                  setSearch('');
                }}>
                  {translate('建立')} #{q}
                </button>
              )}
              {listed.length === 0 && !creatable && (
                <p class="empty">{translate(q === '' ? '輸入名稱可搜尋舊筆記的標籤' : '請輸入有效的標籤名稱')}</p>
              )}
            </div>
          </section>
          <div ref={list} class="group-list" onDragOver={autoscroll}>
            {draft.cards.map((card) => card_view(card.key, card.name))}
            {card_view(UNGROUPED, '')}
          </div>
        </div>
      </div>
    </OverlayLayer>
  );
}
