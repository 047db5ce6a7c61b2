// Renders the one overlay that the store's `panel` names. "settings" is no overlay: the
// settings take the side pane.
import { translate } from '../i18n/messages';
import { summarize_focus_log } from '../model/focus_summary';
import type { PageStore } from '../store/page_store';
import { CalendarPanel } from './calendar_panel';
import { CommandList } from './command_list';
import { BacklinksList, DayFilesList, HelpList, TrashList } from './dialogs';
import { LookupList } from './finder_list';
import { GroupsEditor } from './groups_editor';
import { EntryMenu, ModeMenu } from './menus';
import { Dialog } from './overlay_layer';
import { PaneActionsMenu } from './pane_actions';
import { TagPicker } from './tag_picker';

const dialog_titles: Record<string, string> = {
  search: '全文搜尋',
  switch: '開啟筆記',
  commands: '指令',
  calendar: '跳至日期',
  dayFiles: '選擇日期檔',
  links: '反向連結',
  help: '快捷鍵',
  trash: '垃圾桶',
};

function dialog_body(store: PageStore, panel: string) {
  switch (panel) {
    case 'search':
    case 'switch':
    case 'commands':
      // A new finder for every mode: query and answers do not carry over.
      return <LookupList key={panel} store={store} mode={panel} />;
    case 'calendar':
      return <CalendarPanel store={store} />;
    case 'dayFiles':
      return <DayFilesList store={store} />;
    case 'links':
      return <BacklinksList store={store} />;
    case 'help':
      return <HelpList store={store} />;
    default:
      return <TrashList store={store} />;
  }
}

export function OverlayHost({ store }: { store: PageStore }) {
  const panel = store.panel;
  switch (panel) {
    case '':
    case 'settings':
      return null;
    case 'paneActions':
      return (
        <PaneActionsMenu
          store={store}
          commands={CommandList(store)}
          summary={summarize_focus_log(store.focusLog, store.concentration, store.index)}
        />
      );
    case 'tagPicker':
      return <TagPicker store={store} />;
    case 'groups':
      return <GroupsEditor store={store} />;
    case 'modes':
      return <ModeMenu store={store} />;
    case 'entryMenu':
      return <EntryMenu store={store} />;
    default:
      return (
        <Dialog key={panel} store={store} kind={panel} title={translate(dialog_titles[panel] ?? '')}>
          {dialog_body(store, panel)}
        </Dialog>
      );
  }
}
