// What the view that places an editor gives it, and what the editor's extensions ask of
// the component that hosts them.
import type { Text } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import type { Doc, Suggester, SuggestionCandidate } from '../model';

export interface AutoLink {
  // Asked for only when a term is looked up: building it walks every note.
  suggester: () => Suggester;
  choose: (row: SuggestionCandidate, from: number, to: number) => void;
}

// Read afresh on every use, so handlers always see the latest values.
export interface EditorProps {
  quick: boolean;
  dailyEntry?: boolean;
  identity: string;
  initial: string;
  docs: readonly Doc[];
  tags: readonly string[];
  autoLink?: AutoLink;
  ready: (view: EditorView) => void;
  // The new text as the editor holds it: reading a large note's text whole takes time in
  // proportion to its length.
  change: (text: Text) => void;
  blur?: () => void;
  send?: () => void;
  open: (target: string) => void;
  extract: (text: string) => Promise<string | undefined>;
  escape: () => void;
}

export interface SuggestionRequest {
  view: EditorView;
  doc: Text;
  end: number;
  term: string;
  rows: SuggestionCandidate[];
  rest: Iterator<SuggestionCandidate>;
  choose: AutoLink['choose'];
}

export interface ReminderRequest {
  view: EditorView;
  pos: number;
  doc: Text;
}

export interface EditorHost {
  props(): EditorProps;
  openSuggestions(request: SuggestionRequest): void;
  closeSuggestions(): void;
  suggestionsOpen(): boolean;
  openReminder(request: ReminderRequest): void;
}

// The capture field, and the note editor while a daily entry is open.
export function is_writing(props: EditorProps): boolean {
  return props.quick || props.dailyEntry === true;
}
