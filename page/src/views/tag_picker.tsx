// The tag picker: a popover at a tag chip or heading that adds, replaces or removes one
// tag of a daily entry and sets a tag's colour.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { tag_color_label } from '../i18n/labels';
import { translate } from '../i18n/messages';
import { replace_placeholder } from '../i18n/panel_labels';
import { PacedWrite } from '../model/coalesce';
import { picker_empty, picker_options } from '../model/tag_picker';
import { tag_palette } from '../model/tag_settings';
import { tag_picker_place } from '../model/placement';
import { indexed_entry } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import { Icon } from './icon';
import { OverlayLayer } from './overlay_layer';
import { composing, reveal } from './panel_keys';
import { tag_classes } from './tag_button';

const empty_texts = {
  empty: '輸入新標籤名稱',
  exists: '已經有這個標籤',
  invalid: '標籤不能含空格或只有數字',
} as const;

export function tag_color_of(store: PageStore, tag: string): string {
  return store.config.tagColors[tag.normalize('NFC')] ?? tag_palette[0].color;
}

export function TagColorRow({ store, tag }: { store: PageStore; tag: string }) {
  const current = tag_color_of(store, tag);
  // Each position of a drag shows at once; the settings file follows once per period.
  const writer = useMemo(() => new PacedWrite<string>((colour) => void store.setTagColor(tag, colour)), [tag]);
  useEffect(() => () => writer.flush(), [writer]);
  const custom = translate('自訂顏色');
  return (
    <div class="tag-colors" role="group" aria-label={tag_color_label(tag)}>
      {tag_palette.map(({ name, color }) => {
        const chosen = color === current;
        return (
          <button
            type="button"
            class="swatch"
            title={translate(name)}
            aria-label={translate(name)}
            aria-pressed={chosen}
            style={{ '--swatch': color }}
            onClick={() => {
              writer.cancel();
              void store.setTagColor(tag, color);
            }}
          >
            {chosen && <Icon name="check" />}
          </button>
        );
      })}
      <label class="custom-color" title={custom}>
        <Icon name="eyedropper" />
        <input
          type="color"
          aria-label={custom}
          value={current}
          onInput={(event) => {
            const colour = event.currentTarget.value.toLowerCase();
            store.showTagColor(tag, colour);
            writer.push(colour);
          }}
          onChange={() => writer.flush()}
        />
      </label>
    </div>
  );
}

export function TagPicker({ store }: { store: PageStore }) {
  const target = store.tagTarget;
  const entry = target.id ? indexed_entry(store.index, target.id) : undefined;
  const carried = entry?.tags ?? [];
  const [current, setCurrent] = useState(target.old);
  const [replace, setReplace] = useState(false);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => field.current?.focus(), []);

  const { matches, create } = picker_options(store.tags, carried, query);
  const options = create ? [...matches, create] : matches;
  const at = Math.min(highlight, Math.max(0, options.length - 1));
  useEffect(() => reveal(list.current, list.current?.querySelector('[aria-selected="true"]')), [at, query]);

  const choose = async (tag: string) => {
    if (busy || !entry) return;
    setBusy(true);
    const old = replace || tag === '' ? current : '';
    const done = await store.retag(entry.id, tag, old, false);
    if (done && store.panel === 'tagPicker') store.setPanel('');
    else setBusy(false);
  };

  const several = carried.length > 1;
  const place = tag_picker_place(target, entry ? carried.length : -1, { width: innerWidth, height: innerHeight });
  const title = current ? `${translate('管理標籤 #')}${current}` : translate('新增標籤');
  const placeholder = replace && current ? replace_placeholder(current) : translate(current ? '再新增標籤…' : '搜尋或建立標籤…');
  const close = translate('關閉');

  return (
    <OverlayLayer store={store} kind={several ? 'tag-picker multiple' : 'tag-picker'}>
      <div
        class="popover"
        role="dialog"
        aria-label={title}
        style={{ position: 'absolute', left: `${place.left}px`, top: `${place.top}px`, width: `${place.width}px` }}
      >
        <header class="picker-head">
          {several ? (
            <div class="picker-tags" role="group" aria-label={translate('這則筆記的標籤')}>
              {carried.map((tag) => (
                <button
                  type="button"
                  class={tag_classes(tag)}
                  title={`${translate('管理 #')}${tag}`}
                  aria-pressed={tag === current}
                  disabled={busy}
                  onClick={() => {
                    setCurrent(tag);
                    setReplace(false);
                    setQuery('');
                    setHighlight(0);
                  }}
                >
                  #{tag}
                </button>
              ))}
            </div>
          ) : current ? (
            <span class={`picker-tag ${tag_classes(current)}`}>#{current}</span>
          ) : (
            <span class="picker-tag">{translate('新增標籤')}</span>
          )}
          {current && entry && (
            <>
              <button
                type="button"
                class="replace"
                aria-pressed={replace}
                onClick={() => {
                  setReplace(!replace);
                  field.current?.focus();
                }}
              >
                {translate(replace ? '取消更換' : '更換')}
              </button>
              <button type="button" class="remove" title={translate('移除此標籤')} disabled={busy} onClick={() => void choose('')}>
                {translate('移除')}
              </button>
            </>
          )}
          <button type="button" class="close" title={close} aria-label={close} onClick={() => store.escape()}>
            <Icon name="close" />
          </button>
        </header>
        {current && <TagColorRow store={store} tag={current} />}
        {entry && (
          <>
            <input
              ref={field}
              class="find"
              type="text"
              value={query}
              placeholder={placeholder}
              aria-label={translate('搜尋或建立標籤')}
              spellcheck={false}
              onInput={(event) => {
                setQuery(event.currentTarget.value);
                setHighlight(0);
              }}
              onKeyDown={(event) => {
                if (composing(event) || options.length === 0) return;
                if (event.key === 'Enter') {
                  event.preventDefault();
                  void choose(options[at]);
                } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
                  event.preventDefault();
                  const step = event.key === 'ArrowDown' ? 1 : -1;
                  setHighlight((at + step + options.length) % options.length);
                }
              }}
            />
            <div ref={list} class="options" role="listbox" aria-label={translate('符合的標籤')}>
              {options.length === 0 ? (
                <p class="empty">{translate(empty_texts[picker_empty(query)])}</p>
              ) : (
                options.map((tag, i) => {
                  const creating = create !== '' && i === options.length - 1;
                  const hint = creating && matches.length > 0 ? (at === i ? '↵' : at === 0 ? '↑' : '') : '';
                  return (
                    <button
                      type="button"
                      role="option"
                      aria-selected={i === at}
                      class={creating ? 'create' : undefined}
                      disabled={busy}
                      onMouseDown={(event) => event.preventDefault()}
                      onClick={() => void choose(tag)}
                    >
                      {creating && <span class="create-label">{translate('建立')}</span>}
                      <span class={tag_classes(tag)}>#{tag}</span>
                      {hint && <span class="key">{hint}</span>}
                    </button>
                  );
                })
              )}
            </div>
          </>
        )}
      </div>
    </OverlayLayer>
  );
}

