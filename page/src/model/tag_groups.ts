// The tag groups editor's private copy of the groups and the tag registry, and every
// edit it allows. Functions answer a new draft and never change the one given; the
// ungrouped card is not stored: it is always the registered tags no group holds.
import { is_valid_tag } from './tags';

export const UNGROUPED = -1;
// Stored under this name a group is dropped when the settings are read; "所有標籤" is the
// mode menu's first item. Both are compared as these texts in either language.
export const reserved_group_names: readonly string[] = ['未分類標籤組', '所有標籤'];

export interface GroupCard {
  key: number;
  name: string;
  tags: string[];
}

export interface GroupsDraft {
  cards: GroupCard[];
  registered: string[];
  // Key of the selected card, UNGROUPED for the ungrouped card.
  selected: number;
  next: number;
}

export interface StoredGroup {
  name: string;
  tags: string[];
}

// `group` is the store's selected group view: -1 for all tags, the groups' count for the
// ungrouped view.
export function open_groups_draft(groups: readonly StoredGroup[], registered: readonly string[], group: number): GroupsDraft {
  const cards = groups.map((g, key) => ({ key, name: g.name, tags: [...g.tags] }));
  let selected = UNGROUPED;
  if (cards.length > 0) selected = group < 0 ? 0 : group < cards.length ? group : UNGROUPED;
  return { cards, registered: [...registered], selected, next: cards.length };
}

function grouped_set(draft: GroupsDraft): Set<string> {
  return new Set(draft.cards.flatMap((card) => card.tags));
}

export function ungrouped_tags(draft: GroupsDraft): string[] {
  const grouped = grouped_set(draft);
  return draft.registered.filter((tag) => !grouped.has(tag));
}

export function card_tags(draft: GroupsDraft, key: number): string[] {
  if (key === UNGROUPED) return ungrouped_tags(draft);
  return draft.cards.find((card) => card.key === key)?.tags ?? [];
}

export function selected_index(draft: GroupsDraft): number {
  const at = draft.cards.findIndex((card) => card.key === draft.selected);
  return at < 0 ? draft.cards.length : at;
}

export function select_card(draft: GroupsDraft, key: number): GroupsDraft {
  return draft.selected === key ? draft : { ...draft, selected: key };
}

function append_valid(registered: readonly string[], tags: readonly string[]): string[] {
  const known = new Set(registered);
  const added = tags.filter((tag) => is_valid_tag(tag) && !known.has(tag) && (known.add(tag), true));
  return added.length === 0 ? [...registered] : [...registered, ...added];
}

// A group card takes these tags; new valid ones are registered at the end.
export function set_group_tags(draft: GroupsDraft, key: number, tags: readonly string[]): GroupsDraft {
  const kept = tags.filter(is_valid_tag);
  return {
    ...draft,
    cards: draft.cards.map((card) => (card.key === key ? { ...card, tags: kept } : card)),
    registered: append_valid(draft.registered, kept),
  };
}

// The ungrouped card takes these tags: ungrouped tags it lost are forgotten, its slots in
// the registry take the new order, and tags beyond those slots are appended.
export function set_ungrouped_tags(draft: GroupsDraft, tags: readonly string[]): GroupsDraft {
  const grouped = grouped_set(draft);
  const wanted = [...new Set(tags)].filter((tag) => is_valid_tag(tag) && !grouped.has(tag));
  const queue = [...wanted];
  const registered: string[] = [];
  const keep = new Set(wanted);
  for (const tag of draft.registered) {
    if (grouped.has(tag)) registered.push(tag);
    else if (keep.has(tag) && queue.length > 0) registered.push(queue.shift()!);
  }
  registered.push(...queue);
  return { ...draft, registered };
}

function set_card_tags(draft: GroupsDraft, key: number, tags: readonly string[]): GroupsDraft {
  return key === UNGROUPED ? set_ungrouped_tags(draft, tags) : set_group_tags(draft, key, tags);
}

// "Untitled group", then "Untitled group 2", 3, … for the first free number.
export function untitled_name(cards: readonly GroupCard[], base: string): string {
  const names = new Set(cards.map((card) => card.name));
  if (!names.has(base)) return base;
  let n = 2;
  while (names.has(`${base} ${n}`)) n++;
  return `${base} ${n}`;
}

export function add_group(draft: GroupsDraft, base: string, tag = ''): GroupsDraft {
  const tags = tag && is_valid_tag(tag) ? [tag] : [];
  const card = { key: draft.next, name: untitled_name(draft.cards, base), tags };
  return {
    cards: [...draft.cards, card],
    registered: append_valid(draft.registered, tags),
    selected: card.key,
    next: draft.next + 1,
  };
}

export function delete_group(draft: GroupsDraft, key: number): GroupsDraft {
  const cards = draft.cards.filter((card) => card.key !== key);
  const selected = draft.selected === key ? (cards[0]?.key ?? UNGROUPED) : draft.selected;
  return { ...draft, cards, selected };
}

export function rename_group(draft: GroupsDraft, key: number, name: string): GroupsDraft {
  return { ...draft, cards: draft.cards.map((card) => (card.key === key ? { ...card, name } : card)) };
}

// Toggles a tag in the selected card. A registered tag that sits in a group cannot be
// put on the ungrouped card by hand: `refused` says so and the draft stays.
export function toggle_tag(draft: GroupsDraft, tag: string): { draft: GroupsDraft; refused: boolean } {
  const key = draft.selected;
  const tags = card_tags(draft, key);
  if (tags.includes(tag)) return { draft: set_card_tags(draft, key, tags.filter((t) => t !== tag)), refused: false };
  if (key === UNGROUPED && draft.registered.includes(tag)) return { draft, refused: true };
  if (!is_valid_tag(tag)) return { draft, refused: false };
  return { draft: set_card_tags(draft, key, [...tags, tag]), refused: false };
}

// A click on a member chip: out of its card (forgotten on the ungrouped card).
export function remove_chip(draft: GroupsDraft, key: number, tag: string): GroupsDraft {
  return set_card_tags(draft, key, card_tags(draft, key).filter((t) => t !== tag));
}

// Left and Right on a chip swap it with its neighbour; nothing at either end.
export function move_chip(draft: GroupsDraft, key: number, tag: string, step: -1 | 1): GroupsDraft {
  const tags = [...card_tags(draft, key)];
  const at = tags.indexOf(tag);
  const to = at + step;
  if (at < 0 || to < 0 || to >= tags.length) return draft;
  [tags[at], tags[to]] = [tags[to], tags[at]];
  return set_card_tags(draft, key, tags);
}

export interface TagDrop {
  tag: string;
  // Card the tag was dragged from; null from the library.
  source: number | null;
  // Card dropped on, or "new" for the new-group button.
  target: number | 'new';
  // Insertion index in the target card.
  index: number;
  alt: boolean;
}

export function drop_tag(draft: GroupsDraft, drop: TagDrop, base: string): GroupsDraft {
  const { tag, source, target, alt } = drop;
  // Drag data can come from outside the page: only a tag name is taken.
  if (!is_valid_tag(tag)) return draft;
  if (target === 'new') return add_group(draft, base, tag);
  const selected = select_card(draft, target);
  const held = card_tags(selected, target);
  if (source !== target && held.includes(tag)) return selected;
  const index = Math.max(0, Math.min(drop.index, held.length));
  const order = [...held.slice(0, index).filter((t) => t !== tag), tag, ...held.slice(index).filter((t) => t !== tag)];
  const from_group = source !== null && source !== UNGROUPED && source !== target;
  if (target === UNGROUPED) {
    if (source === UNGROUPED || !selected.registered.includes(tag)) return set_ungrouped_tags(selected, order);
    if (from_group && !alt) return remove_chip(selected, source, tag);
    return selected;
  }
  const placed = set_group_tags(selected, target, order);
  return from_group && !alt ? remove_chip(placed, source, tag) : placed;
}

export type GroupsCheck =
  | { ok: true; groups: StoredGroup[]; registered: string[]; selected: number }
  | { ok: false; key: number; problem: 'empty' | 'taken' };

// Done: trimmed names, none empty, none used by an earlier group, none reserved.
export function check_groups(draft: GroupsDraft): GroupsCheck {
  const seen = new Set<string>();
  const groups: StoredGroup[] = [];
  for (const card of draft.cards) {
    const name = card.name.trim();
    if (name === '') return { ok: false, key: card.key, problem: 'empty' };
    if (seen.has(name) || reserved_group_names.includes(name)) return { ok: false, key: card.key, problem: 'taken' };
    seen.add(name);
    groups.push({ name, tags: [...card.tags] });
  }
  return { ok: true, groups, registered: [...draft.registered], selected: selected_index(draft) };
}

// The tag library: the registered tags, and once something is typed every other tag
// used in the notes too, those containing the query.
export function library_tags(registered: readonly string[], used: Iterable<string>, query: string): string[] {
  const lower = query.toLowerCase();
  const listed = [...registered];
  if (query !== '') {
    const known = new Set(registered);
    for (const tag of used) if (!known.has(tag) && is_valid_tag(tag) && (known.add(tag), true)) listed.push(tag);
  }
  return listed.filter((tag) => tag.toLowerCase().includes(lower));
}
