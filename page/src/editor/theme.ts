// The editor's dark theme: the drawer's text on its translucent background.
import { EditorView } from '@codemirror/view';

export const dark_theme = EditorView.theme(
  {
    '&': { color: 'var(--text, #e8e8ec)', backgroundColor: 'transparent', fontSize: 'var(--font, 14px)' },
    '&.cm-focused': { outline: 'none' },
    '.cm-scroller': { fontFamily: 'inherit', lineHeight: '1.56' },
    '.cm-content': { caretColor: 'var(--accent, #9ab8ff)', fontFamily: 'inherit', padding: '4px 0' },
    '.cm-cursor, .cm-dropCursor': { borderLeft: '1.5px solid var(--accent, #9ab8ff)' },
    '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground': {
      backgroundColor: '#385578',
    },
    '.cm-placeholder': { color: 'var(--muted, #8b8c96)' },
    '.cm-line': { padding: '0 2px' },
    '.cm-tooltip': { border: 'none', backgroundColor: 'var(--panel, #272729)', color: 'inherit' },
    '.cm-tooltip-autocomplete > ul > li[aria-selected]': { backgroundColor: 'var(--selection, #344357)', color: 'inherit' },
    '.cm-completionDetail': { marginLeft: '0.8em', color: 'var(--muted, #8b8c96)', fontStyle: 'normal' },
  },
  { dark: true },
);
