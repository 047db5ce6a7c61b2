// The English twins of the side pane's and the overlays' own texts that the main table
// lacks. Texts with a variable part in the middle are worded by `pick_language_text` at
// the call instead.
export const panel_rows: ReadonlyArray<readonly [string, string]> = [
  // Side pane
  ["接下來七天", "Next seven days"],
  ["今", "Today"],
  ["已隱藏完成的項目", "Completed items are hidden"],
  ["這天沒有待辦或提醒", "No tasks or reminders for this day"],
  ["返回日曆\u3000Esc", "Back to calendar\u3000Esc"],
  // Commands and menus
  ["顯示日曆", "Show calendar"],
  ["顯示釘選", "Show pins"],
  ["其他指令", "More commands"],
  ["返回", "Back"],
  ["今日專注", "Focus today"],
  // Search panels and dialogs
  ["筆記", "Notes"],
  ["填入今天／挑選提醒日期", "Insert today / Pick reminder date"],
];
