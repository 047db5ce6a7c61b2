// A list of rows with its wrapper, split into groups by first tag or by day, each group
// headed by a break.
import { date_break_label } from '../i18n/labels';
import { translate } from '../i18n/messages';
import { entry_day, type Entry } from '../model';
import type { PageStore } from '../store/page_store';
import { EntryRow } from './entry_row';
import { TagButton } from './tag_button';

export type RowKind = 'pinned' | 'due' | 'regular';

export interface RowGroupsProps {
  store: PageStore;
  rows: readonly Entry[];
  tag: string;
  kind: RowKind;
  byTag?: boolean;
  byDay?: boolean;
  omit: string;
}

const wrappers: Record<RowKind, { class: string; label: string }> = {
  pinned: { class: 'pinned-rows', label: '已釘選' },
  due: { class: 'due-rows', label: '這天的提醒' },
  regular: { class: 'regular-rows', label: '其他筆記' },
};

interface Group {
  key: string;
  rows: Entry[];
}

// Groups in order of first appearance; rows keep their order.
function group_rows(rows: readonly Entry[], key_of: (entry: Entry) => string): Group[] {
  const groups = new Map<string, Group>();
  for (const entry of rows) {
    const key = key_of(entry);
    const group = groups.get(key);
    if (group) group.rows.push(entry);
    else groups.set(key, { key, rows: [entry] });
  }
  return [...groups.values()];
}

export function RowGroups({ store, rows, tag, kind, byTag = false, byDay = false, omit }: RowGroupsProps) {
  if (rows.length === 0) return null;
  const wrapper = wrappers[kind];
  const pins = new Set(store.config.pins);
  const groups = byTag
    ? group_rows(rows, (entry) => entry.tags[0] ?? '')
    : byDay
      ? group_rows(rows, entry_day)
      : [{ key: '', rows: [...rows] }];
  return (
    <div class={wrapper.class} role="group" aria-label={translate(wrapper.label)}>
      {groups.map((group) => (
        <>
          {byTag && (
            <div class="date-break pin-group">
              {group.key ? <TagButton store={store} tag={group.key} /> : translate('未加標籤')}
            </div>
          )}
          {byDay && <div class="date-break">{date_break_label(group.key, store.date)}</div>}
          {group.rows.map((entry) => (
            <EntryRow
              key={entry.id}
              store={store}
              entry={entry}
              tag={tag}
              pinned={pins.has(entry.id)}
              omit={byTag ? group.key : omit}
            />
          ))}
        </>
      ))}
    </div>
  );
}
