// The editor's dark theme: the drawer's text on its translucent background.
import { EditorView } from '@codemirror/view';

export const dark_theme = EditorView.theme(
  {
    '&': { color: 'var(--text, #e8e8ec)', backgroundColor: 'transparent', fontSize: 'var(--font, 14px)' },
    '&.cm-focused': { outline: 'none' },
    '.cm-scroller': { fontFamily: 'inherit', lineHeight: '1.5' },
    '.cm-content': { caretColor: 'var(--accent, #9ab8ff)', fontFamily: 'inherit', padding: '4px 0' },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--accent, #9ab8ff)' },
    '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground': {
      backgroundColor: 'rgba(154, 184, 255, 0.28)',
    },
    '.cm-placeholder': { color: 'var(--muted, #8b8c96)' },
    '.cm-line': { padding: '0 2px' },
    '.cm-tooltip': { border: 'none', backgroundColor: 'var(--panel, #26272d)', color: 'inherit' },
    '.cm-tooltip-autocomplete > ul > li[aria-selected]': { backgroundColor: 'rgba(154, 184, 255, 0.22)', color: 'inherit' },
    '.cm-completionDetail': { marginLeft: '0.8em', color: 'var(--muted, #8b8c96)', fontStyle: 'normal' },
  },
  { dark: true },
);
