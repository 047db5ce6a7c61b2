// The page's bilingual texts. Traditional Chinese is the source language: code is
// written with the Chinese text and finds the English twin here at render time, so a
// language switch needs nothing more than a re-render. Keys and values are exact:
// leading and trailing blanks, the ideographic space (\u3000) before key hints and
// full-width punctuation are part of them, because callers join the variable part of a
// text directly to its fixed part.
import { read_stored } from '../storage';
import { panel_rows } from './panel_texts';

export type Language = 'zh-Hant' | 'en';
export type LanguagePreference = 'system' | Language;

export const language_preferences: readonly LanguagePreference[] = ['system', 'zh-Hant', 'en'];

const rows: ReadonlyArray<readonly [string, string]> = [
  ["隱藏已完成", "Hide completed"],
  ["顯示已完成", "Show completed"],
  ["標為已完成", "Mark complete"],
  ["標為未完成", "Mark incomplete"],
  ["切換任務完成狀態", "Toggle task completion"],
  ["快速記錄", "Quick capture"],
  ["編輯 Markdown", "Edit Markdown"],
  ["記下想法…", "Capture a thought…"],
  ["開始寫作…", "Start writing…"],
  ["喚起快捷鍵與其他 App 衝突，請在設定中更換", "Another app uses this shortcut. Choose a new one in Settings."],
  [" 已被占用，仍可使用原本的快捷鍵", " is unavailable. Your regular shortcut still works."],
  ["專注紀錄讀取失敗，點此重試", "Couldn’t load focus history. Click to retry."],
  ["紀錄暫存於本機，點此重試寫入", "Saved locally. Click to retry writing the log."],
  ["本機儲存空間已滿", "Local storage is full."],
  ["無法使用本機儲存空間", "Local storage is not available."],
  ["無法讀取 Quillnest 的設定檔", "Couldn’t read the Quillnest settings file."],
  ["原稿已變更，請另存草稿或重新載入", "The original changed. Save a copy of your draft or reload."],
  ["已復原上次未儲存的草稿", "Restored your unsaved draft."],
  ["已載入外部變更", "Loaded changes from another app."],
  ["原稿已移動或刪除", "The original was moved or deleted."],
  ["這組快捷鍵無法使用，請換一組", "This shortcut is unavailable. Try another."],
  ["請確認桌面環境會啟動 ~/.config/autostart 中的項目", "Check that your desktop starts the entries in ~/.config/autostart."],
  ["原筆記已變更，請重新選擇", "This note has changed. Select it again."],
  ["找不到原本的日期檔", "Couldn’t find the original daily note."],
  ["找不到原便條，請重新選擇", "Couldn’t find this note. Select it again."],
  ["已記在今天", "Added to Today."],
  ["已建立 ", "Created "],
  ["已轉成 ", "Converted to "],
  ["找不到連結的原便條，請檢查區塊識別碼", "Linked note not found. Check the block ID."],
  ["便條已變更，請重新載入或另存", "The note changed. Reload or save a copy."],
  [" 副本", " copy"],
  ["已移到垃圾桶，可從選單復原", "Moved to Trash. Restore it from the menu."],
  ["找不到這則筆記，請重新選擇", "Note not found. Select it again."],
  ["今日專注 ", "Focus today "],
  ["查看這則筆記的專注紀錄", "View focus sessions for this note"],
  ["今天", "Today"],
  ["昨天", "Yesterday"],
  [" · 打開日曆", " · Open calendar"],
  [" · 找不到原筆記", " · Note not found"],
  ["原筆記已移動或移除，專注紀錄仍保留", "The note was moved or deleted. Its focus history is still here."],
  ["這天沒有相關紀錄", "No matching sessions this day"],
  ["右鍵點選筆記，選「開始專注」", "Right-click a note and choose “Start focus”."],
  ["沒有專注紀錄", "No focus sessions"],
  ["原筆記已移除", "Note removed"],
  ["專注統計", "Focus stats"],
  ["清除項目篩選", "Clear note filter"],
  ["統計檢視", "Focus views"],
  ["週", "Week"],
  ["月", "Month"],
  ["分類", "Tags"],
  ["上一個月", "Previous month"],
  ["上一週", "Previous week"],
  ["回到今天", "Go to today"],
  ["下一個月", "Next month"],
  ["下一週", "Next week"],
  ["本月專注", "This month"],
  ["本週專注", "This week"],
  ["當月專注", "Month total"],
  ["當週專注", "Week total"],
  ["每日專注時間", "Daily focus time"],
  ["月曆熱力圖", "Monthly heatmap"],
  ["依每段專注開始時的第一個標籤分類", "Grouped by the first tag at the start of each session"],
  ["未加標籤", "Untagged"],
  ["這週沒有專注紀錄", "No focus sessions this week"],
  ["收合", "Collapse"],
  ["正在讀取 Markdown…", "Loading Markdown…"],
  ["選擇筆記的根資料夾，也可以直接開啟 Obsidian 資料庫。", "Choose your notes folder or open an Obsidian vault."],
  ["選擇資料夾…", "Choose folder…"],
  ["使用「文件 / Quillnest」", "Use Documents / Quillnest"],
  ["繼續專注", "Resume focus"],
  ["暫停專注", "Pause focus"],
  ["專注模式", "Focus mode"],
  [" · 收合抽屜", " · Collapse drawer"],
  ["專注完成", "Focus complete"],
  ["復原完成", "Undo"],
  ["完成專注", "Finish focus"],
  ["收合抽屜", "Collapse drawer"],
  ["點一下或雙指下滑收合", "Click or swipe down with two fingers to collapse"],
  ["拖曳調整高度，連按兩下恢復預設", "Drag to resize. Double-click to reset."],
  ["切換檢視", "Switch view"],
  ["送出\u3000Enter", "Save\u3000Enter"],
  ["所有標籤", "All tags"],
  ["取消視窗置頂", "Stop keeping on top"],
  ["更多選項", "More options"],
  ["管理標籤 #", "Manage tag #"],
  ["新增標籤", "Add tag"],
  ["收合文字", "Collapse text"],
  ["展開全文", "Show full text"],
  ["移到垃圾桶", "Move to Trash"],
  ["編輯引用文字", "Edit reference"],
  ["取消釘選", "Unpin"],
  ["釘選", "Pin"],
  ["無日期", "No date"],
  ["已釘選", "Pinned"],
  ["其他筆記", "Other notes"],
  ["編輯整份日期檔", "Edit full daily note"],
  ["按 Enter，記下今天的第一則想法", "Press Enter to save your first thought today"],
  ["按 Enter，記下這天的第一則想法", "Press Enter to save a thought for this day"],
  ["這天沒有記下任何想法", "Nothing was written this day"],
  ["記到這一天", "Write for this day"],
  ["這天的提醒", "Reminders for this day"],
  ["明天", "Tomorrow"],
  ["開啟日期檔", "Open daily note"],
  ["所有釘選", "All pins"],
  ["篩選日期欄與釘選筆記", "Filter daily notes and pins"],
  ["篩選釘選筆記", "Filter pins"],
  ["這個標籤還沒有釘選的筆記", "No pins with this tag yet"],
  ["還沒有釘選的筆記", "No pinned notes yet"],
  ["筆記內文", "Note content"],
  ["返回專注統計\u3000Esc", "Back to focus stats\u3000Esc"],
  ["返回所有釘選\u3000Esc", "Back to all pins\u3000Esc"],
  ["儲存中", "Saving…"],
  ["反向連結", "Backlinks"],
  ["在檔案管理員中顯示", "Show in File Manager"],
  ["草稿未儲存", "Unsaved draft"],
  ["另存副本", "Save a copy"],
  ["捨棄草稿並重載", "Discard and reload"],
  ["雙指左右滑動切換欄位", "Swipe sideways with two fingers to switch columns"],
  ["輸入 #標籤 來分類便條", "Type a #tag to organize notes"],
  ["管理標籤組", "Manage tag groups"],
  ["上一欄\u3000Ctrl+Alt+←", "Previous column\u3000Ctrl+Alt+←"],
  ["下一欄\u3000Ctrl+Alt+→", "Next column\u3000Ctrl+Alt+→"],
  ["專注紀錄", "Focus history"],
  ["搜尋所有內容", "Search all notes"],
  ["開啟筆記", "Open note"],
  ["跳至日期", "Jump to date"],
  ["多欄平鋪", "Show columns"],
  ["單欄閱讀", "Single column"],
  ["保持視窗置頂", "Keep on top"],
  ["在檔案管理員中顯示資料夾", "Show folder in File Manager"],
  ["垃圾桶", "Trash"],
  ["快捷鍵", "Keyboard shortcuts"],
  ["設定", "Settings"],
  ["結束 Quillnest", "Quit Quillnest"],
  ["按下新組合鍵", "Press new shortcut"],
  ["切換資料夾", "Change folder"],
  ["每日筆記資料夾", "Daily notes folder"],
  ["套用", "Apply"],
  ["請輸入單一資料夾名稱，不可使用路徑或隱藏資料夾", "Enter one folder name. Paths and hidden folders aren’t supported."],
  ["自動帶入", "Suggest related notes"],
  ["輸入時提示相似筆記，按 Tab 帶入 WikiLink，Enter 送出原文", "Press Tab to insert a suggested WikiLink or Enter to keep your text."],
  ["滑鼠移入時切換預覽", "Preview notes on hover"],
  ["底部把手", "Bottom handle"],
  ["點一下切換，或雙指上滑展開、下滑收合", "Click to toggle or swipe up and down with two fingers."],
  ["抽屜高度", "Drawer height"],
  ["字體大小", "Text size"],
  ["全域喚起", "Global shortcut"],
  ["另一組喚起鍵", "Alternate shortcut"],
  ["（未註冊）", " (unavailable)"],
  ["登入時開啟", "Open at login"],
  ["切到其他 App 時保持置頂", "Keep on top when switching apps"],
  ["重建索引", "Rebuild index"],
  ["輸入指令…", "Type a command…"],
  ["輸入筆記名稱，或建立新筆記…", "Find or create a note…"],
  ["搜尋 Markdown 內容…", "Search Markdown…"],
  ["沒有符合的結果", "No results"],
  ["搜尋中…", "Searching…"],
  ["還沒有筆記", "No notes yet"],
  ["跳到日期", "Jump to date"],
  ["自訂顏色", "Custom color"],
  ["這則筆記的標籤", "Tags on this note"],
  ["管理 #", "Manage #"],
  ["取消更換", "Cancel"],
  ["更換", "Replace"],
  ["移除此標籤", "Remove this tag"],
  ["移除", "Remove"],
  ["關閉", "Close"],
  ["再新增標籤…", "Add another tag…"],
  ["搜尋或建立標籤…", "Find or create a tag…"],
  ["搜尋或建立標籤", "Find or create a tag"],
  ["符合的標籤", "Matching tags"],
  ["建立", "Create"],
  ["輸入新標籤名稱", "Enter a new tag name"],
  ["已經有這個標籤", "This tag already exists"],
  ["標籤不能含空格或只有數字", "Tags cannot contain spaces or be all numbers."],
  ["全文搜尋", "Search notes"],
  ["指令", "Commands"],
  ["標籤組", "Tag groups"],
  ["選擇日期檔", "Choose daily note"],
  ["日期", "Date"],
  ["標籤", "Tags"],
  ["便條操作", "Note actions"],
  ["切換專注到此項目", "Focus on this"],
  ["開始專注", "Start focus"],
  ["轉成 WikiLink", "Convert to WikiLink"],
  ["選單", "Menu"],
  ["使用中", "Active"],
  ["展開／收合", "Open / collapse"],
  ["送出／換行", "Save / new line"],
  ["帶入相似筆記", "Insert suggested note"],
  ["Tab ／ ↑↓ 後 Enter", "Tab / ↑↓ then Enter"],
  ["日期／標籤／專注紀錄", "Date / tags / focus"],
  ["左右移動一欄", "Move one column"],
  ["選字建立筆記並連結", "Link selection to a new note"],
  ["開啟游標處的連結", "Open link at cursor"],
  ["Alt+點標題", "Alt+click title"],
  ["保留舊標籤並加入新標籤", "Add a tag and keep the original"],
  ["Alt+拖曳", "Alt+drag"],
  ["開啟筆記／全文搜尋", "Open / search notes"],
  ["指令／設定", "Commands / settings"],
  ["返回／收合", "Back / collapse"],
  ["尚無反向連結", "No backlinks yet"],
  ["復原", "Restore"],
  ["垃圾桶是空的", "Trash is empty"],
  ["未分類標籤組", "Ungrouped"],
  ["標籤組設定格式不正確，已保留原始設定檔", "Invalid tag group settings. The original file was kept."],
  ["已登記標籤的格式不正確，已保留原始設定檔", "Invalid tag list. The original file was kept."],
  ["預設灰", "Default gray"],
  ["珊瑚紅", "Coral"],
  ["琥珀橘", "Amber"],
  ["暖黃", "Warm yellow"],
  ["草綠", "Grass green"],
  ["青綠", "Teal"],
  ["霧藍", "Mist blue"],
  ["灰紫", "Lavender"],
  ["玫瑰粉", "Rose"],
  ["請使用文字、數字、底線、連字號或斜線命名標籤", "Use letters, numbers, underscores, hyphens or slashes in tags."],
  ["原標籤已變更，請重新選擇", "This tag has changed. Select it again."],
  ["未命名", "Untitled"],
  ["找不到原便條的區塊識別碼", "Couldn’t find the original block ID."],
  ["空白鍵", "Space"],
  ["未命名標籤組", "Untitled group"],
  ["未命名標籤組 ", "Untitled group "],
  ["這個標籤已在自訂組中，移出最後一個自訂組後會自動回到未分類", "Remove this tag from all custom groups to return it to Ungrouped."],
  ["請使用不同的標籤組名稱", "Choose a different group name."],
  ["請輸入標籤組名稱", "Enter a group name."],
  ["新增標籤組", "New group"],
  ["取消", "Cancel"],
  ["完成", "Done"],
  ["已登記標籤", "Saved tags"],
  ["搜尋舊標籤或建立標籤", "Find or create tags"],
  ["清除搜尋", "Clear search"],
  ["取消登記 #", "Forget #"],
  ["已在自訂組中", "Already grouped"],
  ["登記 #", "Save #"],
  ["從選取的群組移除 #", "Remove #"],
  ["拖曳或點一下加入 #", "Drag or click to add #"],
  ["請輸入有效的標籤名稱", "Enter a valid tag name."],
  ["輸入名稱可搜尋舊筆記的標籤", "Search for tags in existing notes."],
  ["已登記但尚未加入任何自訂組的標籤", "Saved tags without a group"],
  ["標籤組名稱", "Group name"],
  ["尚未加入自訂組的標籤會顯示在這裡", "Tags without a group appear here."],
  ["從左側拖入標籤，或點一下標籤加入", "Drag or click a tag to add it."],
  ["語言", "Language"],
  ["跟隨系統", "System default"],
  ["Enter ／ Shift+Enter", "Enter / Shift+Enter"],
  ["Ctrl+1 ／ Ctrl+2 ／ Ctrl+3", "Ctrl+1 / Ctrl+2 / Ctrl+3"],
  ["Ctrl+Alt+← ／ →", "Ctrl+Alt+← / →"],
  ["Ctrl+O ／ Ctrl+F", "Ctrl+O / Ctrl+F"],
  ["Ctrl+P ／ Ctrl+,", "Ctrl+P / Ctrl+,"],
];

export const message_table: Readonly<Record<string, string>> = Object.freeze(Object.fromEntries([...rows, ...panel_rows]));

let current: Language = 'zh-Hant';

// The language every view renders in; "zh-Hant" until the first resolution.
export function current_language(): Language {
  return current;
}

// A text without a row falls back to the Chinese source rather than to nothing, so a
// missing row shows up as untranslated text instead of an empty label.
export function translate(text: string): string {
  if (current !== 'en') return text;
  return Object.hasOwn(message_table, text) ? message_table[text] : text;
}

export function pick_language_text(chinese: string, english: string): string {
  return current === 'en' ? english : chinese;
}

export function is_language_preference(value: unknown): value is LanguagePreference {
  return typeof value === 'string' && (language_preferences as readonly string[]).includes(value);
}

function system_language(): string {
  try {
    const found = globalThis.navigator?.language;
    return typeof found === 'string' ? found : '';
  } catch {
    return '';
  }
}

function mark_document(language: Language): void {
  try {
    const root = globalThis.document?.documentElement;
    if (root) root.lang = language;
  } catch {
    // No document (tests, workers): nothing to mark.
  }
}

// The system's language is Chinese when it is "zh" alone or followed by a region, script,
// codeset or modifier, in any case and in locale or tag spelling ("zh-TW", "ZH-hk",
// "zh_TW.UTF-8"); everything else, "zhx", "C", "POSIX" and an empty one included, is
// English. The native side reads its first preferred language by the same rule and hands
// it to the web view as navigator.language, so the two sides never disagree.
export function is_chinese_system_language(system: string): boolean {
  return /^zh([-_.@]|$)/i.test(system);
}

export function resolve_language(preference: string, system: string = system_language()): Language {
  let resolved: Language;
  if (preference === 'system') resolved = is_chinese_system_language(system) ? 'zh-Hant' : 'en';
  else resolved = preference === 'en' ? 'en' : 'zh-Hant';
  current = resolved;
  mark_document(resolved);
  return resolved;
}

// The stored preference, else the system's language. No install on this platform
// predates the language setting, so storage left without one says nothing about it.
export function default_language(): LanguagePreference {
  const stored = read_stored<unknown>('language', null);
  return is_language_preference(stored) ? stored : 'system';
}
