// The page's one editor, placed by the capture bar (capture variant) and the side pane
// (note editor). It is built when its element is first laid out and built anew from
// `initial` whenever `identity` changes; the view that places it reads the new view
// through `ready`.
import { Compartment, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { current_language } from '../i18n/messages';
import { ReminderPicker } from './reminder_picker';
import { editor_extensions, language_settings, redecorate } from './setup';
import { SuggestionPopup, type PopupKeys } from './suggestion_popup';
import type { EditorHost, EditorProps, ReminderRequest, SuggestionRequest } from './types';

interface Placed {
  view: EditorView;
  slot: Compartment;
  language: string;
}

export function MarkdownEditor(props: EditorProps) {
  const element = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const placed = useRef<Placed | null>(null);
  const [suggestions, setSuggestions] = useState<SuggestionRequest | null>(null);
  const [reminder, setReminder] = useState<ReminderRequest | null>(null);
  const suggestionsOpen = useRef(false);
  const popupKeys = useMemo<PopupKeys>(() => ({ current: null, owner: null }), []);

  const host = useMemo<EditorHost>(
    () => ({
      props: () => latest.current,
      openSuggestions: (request) => {
        suggestionsOpen.current = true;
        setSuggestions(request);
      },
      closeSuggestions: () => {
        if (!suggestionsOpen.current) return;
        suggestionsOpen.current = false;
        setSuggestions(null);
      },
      suggestionsOpen: () => suggestionsOpen.current,
      openReminder: (request) => setReminder(request),
    }),
    [],
  );

  useLayoutEffect(() => {
    const parent = element.current;
    if (!parent) return;
    const slot = new Compartment();
    const view = new EditorView({
      parent,
      state: EditorState.create({ doc: latest.current.initial, extensions: editor_extensions(host, slot) }),
    });
    placed.current = { view, slot, language: current_language() };
    suggestionsOpen.current = false;
    setSuggestions(null);
    setReminder(null);
    latest.current.ready(view);
    return () => {
      placed.current = null;
      view.destroy();
    };
  }, [props.identity]);

  // A new page language relabels the editor and its task boxes.
  const language = current_language();
  useEffect(() => {
    const editor = placed.current;
    if (!editor || editor.language === language) return;
    editor.language = language;
    editor.view.dispatch({ effects: [editor.slot.reconfigure(language_settings(props.quick)), redecorate.of(null)] });
  }, [language]);

  useEffect(() => {
    const parent = element.current;
    if (!parent) return;
    // Keys of an input-method composition stay with the editor; the popup's keys are
    // taken before the editor sees them.
    const composing = (event: KeyboardEvent) => {
      if (event.isComposing || event.keyCode === 229) event.stopPropagation();
    };
    const popup = (event: KeyboardEvent) => {
      if (popupKeys.current?.(event)) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    const left = (event: FocusEvent) => {
      const next = event.relatedTarget;
      if (next instanceof Node && parent.contains(next)) return;
      latest.current.blur?.();
    };
    parent.addEventListener('keydown', popup, true);
    parent.addEventListener('keydown', composing);
    parent.addEventListener('focusout', left);
    return () => {
      parent.removeEventListener('keydown', popup, true);
      parent.removeEventListener('keydown', composing);
      parent.removeEventListener('focusout', left);
    };
  }, []);

  return (
    <>
      <div class={props.quick ? 'quick-editor' : 'note-editor'} ref={element} />
      {suggestions ? (
        <SuggestionPopup key={`${suggestions.term}\u0000${suggestions.end}`} request={suggestions} close={host.closeSuggestions} keys={popupKeys} />
      ) : null}
      {reminder ? <ReminderPicker request={reminder} done={() => setReminder(null)} /> : null}
    </>
  );
}
