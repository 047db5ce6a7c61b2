// The commands that the pane actions menu and the command finder share, built afresh at
// each call so that names and toggles follow the store.
import { translate } from '../i18n/messages';
import type { PageStore } from '../store/page_store';
import type { IconName } from './icon';

export type CommandSlot = '' | 'focus' | 'search' | 'sticky' | 'settings';

export interface Command {
  name: string;
  icon: IconName;
  key: string;
  slot: CommandSlot;
  go: () => void;
}

async function all_pins(store: PageStore): Promise<void> {
  if ((await store.closeNote(true)) && store.mode === 'focus') await store.changeMode('date');
}

function reveal_folder(store: PageStore): void {
  store.escape();
  store.call('reveal').catch((failure) => store.report(failure));
}

export function CommandList(store: PageStore): Command[] {
  const command = (name: string, icon: IconName, key: string, slot: CommandSlot, go: () => void): Command => ({
    name: translate(name),
    icon,
    key,
    slot,
    go,
  });
  const open = (panel: Parameters<PageStore['setPanel']>[0]) => () => store.setPanel(panel);
  return [
    command('回到今天', 'calendar', 'Ctrl+1', '', () => void store.go(store.date)),
    command('專注紀錄', 'timer', 'Ctrl+3', 'focus', () => void store.changeMode('focus')),
    command('所有釘選', 'pin', '', '', () => void all_pins(store)),
    command('搜尋所有內容', 'search', 'Ctrl+F', 'search', open('search')),
    command('開啟筆記', 'file', 'Ctrl+O', '', open('switch')),
    command('跳至日期', 'calendar', '', '', () => {
      store.target = store.date;
      store.setPanel('calendar');
    }),
    command('管理標籤組', 'tag', '', '', open('groups')),
    command(store.single ? '多欄平鋪' : '單欄閱讀', 'columns', '', '', () => {
      store.pref('single', !store.single);
      store.escape();
    }),
    command(store.sticky ? '取消視窗置頂' : '保持視窗置頂', store.sticky ? 'unpin' : 'pin', '', 'sticky', () => {
      store.pref('sticky', !store.sticky);
      store.escape();
    }),
    command('在檔案管理員中顯示資料夾', 'folder', '', '', () => reveal_folder(store)),
    command('垃圾桶', 'trash', '', '', open('trash')),
    command('快捷鍵', 'keyboard', 'Ctrl+/', '', open('help')),
    command('設定', 'gear', 'Ctrl+,', 'settings', open('settings')),
    command('結束 Quillnest', 'quit', 'Ctrl+Q', '', () => void store.dismiss(true)),
  ];
}
