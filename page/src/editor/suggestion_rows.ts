// The suggestion popup's pure parts: the virtual list's window, moves of the active row,
// and how a row's label is split for showing.
export const ROW_HEIGHT = 36;
export const MAX_VISIBLE = 5;
export const RENDERED = 10;
export const LIST_ID = 'quick-history-list';

export function visible_rows(windowHeight: number, barBottom: number): number {
  return Math.min(MAX_VISIBLE, Math.max(1, Math.floor((windowHeight - barBottom - 58) / ROW_HEIGHT)));
}

// The first rendered row for a scroll position, and whether the next batch is due.
export function scrolled(scrollTop: number, height: number, loaded: number, ended: boolean) {
  const firstVisible = Math.floor(scrollTop / ROW_HEIGHT);
  const visibleEnd = Math.ceil((scrollTop + height) / ROW_HEIGHT);
  return {
    firstVisible,
    visibleEnd,
    loadMore: !ended && visibleEnd >= loaded - 2,
    first: Math.max(0, Math.min(firstVisible - 2, loaded - RENDERED)),
  };
}

export function first_for_active(active: number, loaded: number): number {
  return Math.max(0, Math.min(active - 4, loaded - RENDERED));
}

export interface LabelParts {
  before: string;
  match: string;
  after: string;
  tail: string;
}

const TAIL = /[ _-]\d{1,8}$/;

// A long label's numbered ending is shown apart; in the rest the first case-insensitive
// occurrence of the term is marked.
export function label_parts(label: string, term: string): LabelParts {
  let rest = label;
  let tail = '';
  const m = label.length > 14 ? TAIL.exec(label) : null;
  if (m) {
    rest = label.slice(0, m.index);
    tail = label.slice(m.index);
  }
  const lower = rest.toLowerCase();
  const at = lower.length === rest.length ? lower.indexOf(term.trim().toLowerCase()) : -1;
  if (at < 0 || term.trim() === '') return { before: rest, match: '', after: '', tail };
  const end = at + term.trim().length;
  return { before: rest.slice(0, at), match: rest.slice(at, end), after: rest.slice(end), tail };
}
