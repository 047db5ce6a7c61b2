// The contents of the small dialogs: the day's daily files, the open note's backlinks,
// the keyboard shortcuts and the page's trash.
import { key_label, shortcut_label } from '../i18n/key_labels';
import { translate } from '../i18n/messages';
import { down_shortcut } from '../model/accelerator';
import { entry_from_doc, note_name, strip_md, title_of, type Doc } from '../model';
import { day_files, indexed_entry } from '../store/note_model';
import type { PageStore } from '../store/page_store';
import type { TrashEntry } from '../store/entry_actions';

export function DayFilesList({ store }: { store: PageStore }) {
  const folder = `${store.config.dailyFolder}/`;
  return (
    <div class="day-files">
      {day_files(store.index, store.target).map((file) => (
        <button type="button" onClick={() => void store.edit(file)}>
          <span>{file.path}</span>
          {file.path.startsWith(folder) && <span class="active">{translate('使用中')}</span>}
        </button>
      ))}
    </div>
  );
}

export function backlinks(docs: readonly Doc[], path: string): Doc[] {
  const by_path = strip_md(path);
  const by_name = note_name(path);
  return docs.filter((doc) => doc.path !== path && doc.links.some((link) => link === by_path || link === by_name));
}

export function BacklinksList({ store }: { store: PageStore }) {
  const path = store.session?.item.path ?? '';
  const found = path ? backlinks(store.docs, path) : [];
  if (found.length === 0) return <p class="empty">{translate('尚無反向連結')}</p>;
  return (
    <div class="backlinks">
      {found.map((doc) => (
        <button type="button" title={doc.path} onClick={() => void store.edit(indexed_entry(store.index, doc.path) ?? entry_from_doc(doc))}>
          {note_name(doc.path)}
        </button>
      ))}
    </div>
  );
}


function help_rows(store: PageStore): Array<[string, string]> {
  const open = [...new Set([store.key ? shortcut_label(store.key) : '', store.downRegistered ? shortcut_label(down_shortcut) : ''])]
    .filter(Boolean)
    .join(' ／ ');
  const rows: Array<[string, string]> = [
    [translate('展開／收合'), open],
    [translate('送出／換行'), key_label(translate('Enter ／ Shift+Enter'))],
    [translate('填入今天／挑選提醒日期'), key_label('> Tab ／ > Alt+↓')],
  ];
  if (store.autoLink) rows.push([translate('帶入相似筆記'), translate('Tab ／ ↑↓ 後 Enter')]);
  const keyed: Array<[string, string]> = [
    ['日期／標籤／專注紀錄', 'Ctrl+1 ／ Ctrl+2 ／ Ctrl+3'],
    ['左右移動一欄', 'Ctrl+Alt+← ／ →'],
    ['選字建立筆記並連結', 'Ctrl+Enter'],
    ['開啟游標處的連結', 'Ctrl+Shift+Enter'],
    ['編輯引用文字', 'Alt+點標題'],
    ['保留舊標籤並加入新標籤', 'Alt+拖曳'],
    ['開啟筆記／全文搜尋', 'Ctrl+O ／ Ctrl+F'],
    ['指令／設定', 'Ctrl+P ／ Ctrl+,'],
    ['返回／收合', 'Esc'],
  ];
  for (const [label, keys] of keyed) rows.push([translate(label), key_label(translate(keys))]);
  return rows;
}

export function HelpList({ store }: { store: PageStore }) {
  return (
    <dl class="help-list">
      {help_rows(store).map(([label, keys]) => (
        <div class="help-row">
          <dt>{label}</dt>
          <dd>{keys}</dd>
        </div>
      ))}
    </dl>
  );
}

export function TrashList({ store }: { store: PageStore }) {
  const records = store.deleted as TrashEntry[];
  if (records.length === 0) return <p class="empty">{translate('垃圾桶是空的')}</p>;
  return (
    <ul class="trash-list">
      {records.map((record) => (
        <li key={record.at}>
          <span class="title">{title_of(record.body)}</span>
          <span class="day">{record.date}</span>
          <button type="button" onClick={() => store.restore(record)}>
            {translate('復原')}
          </button>
        </li>
      ))}
    </ul>
  );
}
