// The editor configuration, in the order the steps take effect: wrapping, history,
// selection drawing, the Markdown language, the language-dependent settings, the
// decorations, the theme, completion, pointer and input handlers, the page's keys, the
// toolkit's keys, and the listener that reports changes.
import { autocompletion, startCompletion } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { syntaxTree } from '@codemirror/language';
import { commonmarkLanguage, markdown } from '@codemirror/lang-markdown';
import { Compartment, EditorState, Prec, StateEffect, type Extension } from '@codemirror/state';
import {
  drawSelection,
  EditorView,
  keymap,
  placeholder,
  ViewPlugin,
  type DecorationSet,
  type ViewUpdate,
} from '@codemirror/view';
import { Autolink, Strikethrough, Table, TaskList } from '@lezer/markdown';
import { current_language, translate } from '../i18n/messages';
import { tag_class_name } from '../model';
import { completion_source } from './completion';
import { markdown_decorations } from './decorations';
import { page_keymap } from './keymap';
import { dark_theme } from './theme';
import { is_writing, type EditorHost } from './types';

// Asks the decorations to be made again though nothing in the text changed.
export const redecorate = StateEffect.define<null>();

export function language_settings(quick: boolean): Extension {
  const chinese = current_language() !== 'en';
  return [
    EditorView.contentAttributes.of({
      'aria-label': translate(quick ? '快速記錄' : '編輯 Markdown'),
      spellcheck: 'false',
      autocorrect: 'off',
      autocapitalize: 'off',
    }),
    placeholder(translate(quick ? '記下想法…' : '開始寫作…')),
    chinese ? EditorState.phrases.of({ Completions: '輸入建議', completion: '建議', completions: '建議' }) : [],
  ];
}

function decoration_plugin(host: EditorHost) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = this.build(view);
      }
      update(update: ViewUpdate) {
        const again =
          update.docChanged ||
          update.selectionSet ||
          update.viewportChanged ||
          update.focusChanged ||
          syntaxTree(update.state) !== syntaxTree(update.startState) ||
          update.transactions.some((tr) => tr.effects.some((effect) => effect.is(redecorate)));
        if (again) this.decorations = this.build(update.view);
      }
      build(view: EditorView): DecorationSet {
        const props = host.props();
        return markdown_decorations(view.state, view.visibleRanges, {
          focused: view.hasFocus,
          composing: view.composing,
          writing: is_writing(props),
          docs: props.docs,
        });
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

const COMPLETE_AFTER_COMPOSING = /#\S+$|\[\[[^\]]*$/u;

function input_handlers(host: EditorHost): Extension {
  return EditorView.domEventHandlers({
    mousedown(event, view) {
      const target = event.target instanceof Element ? event.target : null;
      const box = target?.closest('input[data-pos]');
      if (box) {
        event.preventDefault();
        const at = Number(box.getAttribute('data-pos')) + 1;
        const mark = view.state.sliceDoc(at, at + 1);
        view.dispatch({ changes: { from: at, to: at + 1, insert: mark === ' ' ? 'x' : ' ' }, userEvent: 'input.task' });
        return true;
      }
      const link = target?.closest('[data-link]');
      if (link) {
        event.preventDefault();
        host.props().open(link.getAttribute('data-link') ?? '');
        return true;
      }
      return false;
    },
    compositionstart() {
      host.closeSuggestions();
      return false;
    },
    compositionend(_event, view) {
      setTimeout(() => {
        if (!view.hasFocus || view.composing) return;
        const head = view.state.selection.main.head;
        const line = view.state.doc.lineAt(head);
        const before = view.state.sliceDoc(line.from, head);
        if (host.props().autoLink || COMPLETE_AFTER_COMPOSING.test(before)) startCompletion(view);
      }, 30);
      return false;
    },
  });
}

function change_listener(host: EditorHost): Extension {
  return EditorView.updateListener.of((update) => {
    const props = host.props();
    if (props.quick && host.suggestionsOpen()) {
      const lostFocus = update.focusChanged && !update.view.hasFocus;
      if (update.docChanged || update.selectionSet || lostFocus) host.closeSuggestions();
    }
    if (update.docChanged) props.change(update.state.doc);
  });
}

export function editor_extensions(host: EditorHost, languageSlot: Compartment): Extension {
  const quick = host.props().quick;
  return [
    EditorView.lineWrapping,
    history(),
    drawSelection(),
    markdown({
      base: commonmarkLanguage,
      extensions: [Table, TaskList, Strikethrough, Autolink],
      completeHTMLTags: false,
      addKeymap: !quick,
    }),
    languageSlot.of(language_settings(quick)),
    decoration_plugin(host),
    dark_theme,
    autocompletion({
      override: [completion_source(host)],
      icons: false,
      optionClass: (option) => (option.type === 'tag' ? `tag-option ${tag_class_name(option.label)}` : ''),
      defaultKeymap: false,
      activateOnTypingDelay: 35,
      interactionDelay: 0,
      tooltipClass: () => 'tm-suggestions',
      maxRenderedOptions: 30,
      closeOnBlur: true,
    }),
    input_handlers(host),
    Prec.highest(keymap.of(page_keymap(host))),
    keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
    change_listener(host),
  ];
}
