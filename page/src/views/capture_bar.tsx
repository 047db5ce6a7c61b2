// The capture bar: the mode button, the future capture day, the capture field and the
// send button. Enter in the field appends its text to the capture day's daily note.
import type { EditorView } from '@codemirror/view';
import { useEffect } from 'preact/hooks';
import { pick_language_text, translate } from '../i18n/messages';
import { short_date_label } from '../i18n/labels';
import { MarkdownEditor } from '../editor/markdown_editor';
import { shared_editor_props } from './editor_props';
import { run_while_idle } from '../store/environment';
import type { PageStore } from '../store/page_store';
import { Icon, type IconName } from './icon';

const mode_icons: Record<PageStore['mode'], IconName> = { date: 'calendar', focus: 'timer', tags: 'tag' };

function mode_tooltip(store: PageStore): string {
  const label = translate('切換檢視');
  if (store.mode !== 'tags') return label;
  const group = store.group >= 0 ? store.groupViews[store.group]?.name : undefined;
  return `${label} · ${group ?? translate('所有標籤')}`;
}

function CaptureDay({ store }: { store: PageStore }) {
  const day = store.captureDay;
  const shown = day.slice(0, 4) === store.date.slice(0, 4) ? short_date_label(day) : day;
  const label = pick_language_text(`記到 ${day}，點一下回到今天`, `Saving to ${day}. Click to return to today.`);
  return (
    <button type="button" class="capture-day" aria-label={label} title={label} onClick={() => void store.go(store.date)}>
      <span>{shown}</span>
      <Icon name="close" />
    </button>
  );
}

// The capture field takes the focus when it is made, unless the user is busy elsewhere.
function capture_ready(store: PageStore, view: EditorView): void {
  store.quick = view;
  if (store.note?.hasFocus || store.panel) return;
  view.dispatch({ selection: { anchor: view.state.doc.length } });
  view.focus();
}

export function CaptureBar({ store }: { store: PageStore }) {
  // The note suggester is made in idle slices before the first query asks for it.
  const index = store.index;
  useEffect(() => (store.autoLink ? run_while_idle(() => index.buildSuggester()) : undefined), [index, store.autoLink]);
  const autoLink = store.autoLink
    ? {
        suggester: () => store.index.suggest,
        choose: (row: Parameters<PageStore['chooseSuggestion']>[0], from: number, to: number) =>
          store.chooseSuggestion(row, from, to),
      }
    : undefined;
  const focusField = (event: MouseEvent) => {
    if (event.target !== event.currentTarget) return;
    event.preventDefault();
    store.quick?.focus();
  };
  return (
    <div class="capture">
      <button
        type="button"
        class="mode"
        aria-label={translate('切換檢視')}
        title={mode_tooltip(store)}
        onClick={() => store.setPanel('modes')}
      >
        <Icon name={mode_icons[store.mode]} />
      </button>
      {store.mode === 'date' && store.captureDay > store.date ? <CaptureDay store={store} /> : null}
      <div class="composer" onMouseDown={focusField}>
        <MarkdownEditor
          {...shared_editor_props(store)}
          quick
          identity={String(store.draftKey)}
          initial={store.draft}
          autoLink={autoLink}
          ready={(view) => capture_ready(store, view)}
          change={(text) => store.changeDraft(text.toString())}
          send={() => void store.send()}
        />
      </div>
      <button
        type="button"
        class="send-button"
        aria-label={translate('送出\u3000Enter')}
        title={translate('送出\u3000Enter')}
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => void store.send()}
      >
        <Icon name="arrowUp" />
      </button>
    </div>
  );
}
