// Message pairs and the process-wide UI-language flag. Every user-facing message the
// native side words itself is listed here, once, as an English / Traditional-Chinese pair;
// the flag picks the text at the moment the message is built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qn {

struct Message {
  std::string_view en;
  std::string_view zh;
};

// 0 = Traditional Chinese (the state at start), nonzero = English.
void set_ui_language(std::uint8_t flag);
std::uint8_t ui_language();
bool ui_english();

// The text of a message in the language in force now.
std::string text(const Message& m);
// The text of a message in a language chosen by the caller (nonzero = English).
std::string text_in(const Message& m, bool english);

namespace msg {

// Open-folder check.
inline constexpr Message no_folder{"Open a notes folder first.", "尚未開啟資料夾"};
inline constexpr Message folder_changed{"The notes folder changed. This action was canceled.",
                                        "已切換資料夾，操作已取消"};
// The same text in every language.
inline constexpr Message poisoned_lock{"poisoned lock: another task failed inside",
                                       "poisoned lock: another task failed inside"};

// Atomic writes.
inline constexpr Message invalid_location{"Invalid file location.", "無效的位置"};
inline constexpr Message not_regular_file{"This path does not point to a regular file.", "此路徑不是一般檔案"};
inline constexpr Message changed_elsewhere{"This file changed elsewhere. Save a copy or reload the file.",
                                           "檔案已在其他地方變更，請另存或重新載入"};
inline constexpr Message create_refused{"A file with this name already exists or could not be created.",
                                        "同名檔案已存在或無法建立檔案"};

// Note paths.
inline constexpr Message not_markdown_in_folder{"Notes must be Markdown files inside your notes folder.",
                                                "筆記必須是根資料夾內的 Markdown 檔案"};
inline constexpr Message symlink_skipped{"Symbolic links are skipped.", "略過符號連結"};
inline constexpr Message invalid_path{"Invalid path.", "無效的路徑"};
inline constexpr Message outside_folder{"This path is outside your notes folder.", "超出筆記範圍"};

// Size limit of notes.
inline constexpr Message note_too_large{"This note exceeds 32 MB.", "筆記超過 32 MB"};

// Opening a notes folder.
inline constexpr Message window_unavailable{"The Quillnest window is unavailable.", "找不到視窗"};
inline constexpr Message choose_markdown_folder{"Choose a Markdown Folder", "選擇 Markdown 根資料夾"};
inline constexpr Message choose_notes_folder{"Choose a folder for your notes.", "請選擇筆記資料夾"};
inline constexpr Message invalid_open_mode{"Invalid folder selection mode.", "無效的模式"};

// Writing notes and daily entries.
inline constexpr Message name_in_use{"This name is already in use. Choose a different name.", "此名稱已經存在，請更換名稱"};
inline constexpr Message invalid_note_name{"Enter a valid note name.", "請輸入有效筆記名稱"};
inline constexpr Message no_free_name{"Couldn’t find an available file name.", "無法找到可用檔名"};
inline constexpr Message check_date_and_text{"Check the date and enter some text.", "請檢查日期和內容"};
inline constexpr Message choose_valid_date{"Choose a valid date.", "請選擇有效日期"};
inline constexpr Message day_changed_reload{"This file changed elsewhere. Reload it.", "檔案已在其他地方變更，請重新載入"};

// Notes-folder settings.
inline constexpr Message settings_symlink{"The settings path can’t be a symbolic link.", "設定路徑不可以是連結"};
inline constexpr Message settings_changed_unsaved{
    "Settings changed elsewhere. Your changes weren’t saved. Close Settings and try again.",
    "設定已在外部變更，這次修改未寫入。請關閉設定面板後重試。"};
inline constexpr Message name_taken_by_file{"A file or symbolic link already uses this name.",
                                            "這個名稱已被檔案或符號連結使用"};
inline constexpr Message single_folder_name{"Enter a single folder name directly inside your notes folder.",
                                            "請輸入根資料夾內的單一資料夾名稱"};
inline constexpr Message settings_changed_reopen{"Settings changed elsewhere. Reopen your notes folder.",
                                                 "設定檔剛在其他地方變更，請重新開啟資料夾"};
inline constexpr Message daily_folder_locked{"You can’t change the daily notes folder while tags are being migrated.",
                                             "轉換標籤時無法變更每日筆記資料夾"};

// Focus log.
inline constexpr Message invalid_focus_entry{"Invalid focus log entry.", "專注紀錄格式無效"};
inline constexpr Message focus_folder_not_folder{"The focus log folder must be a regular folder.", "專注紀錄目錄不是一般資料夾"};
inline constexpr Message focus_folder_not_created{"Couldn’t create the focus log folder.", "無法建立專注紀錄資料夾"};
inline constexpr Message focus_file_not_file{"The focus log must be a regular file.", "專注紀錄路徑不是一般檔案"};
inline constexpr Message invalid_focus_time{"Invalid focus time.", "專注時間無效"};
inline constexpr Message focus_log_heading{"Focus Log", "專注紀錄"};

// Bounds on what the notes folder's settings may hold, so that reading them stays quick.
inline constexpr Message settings_too_large{
    "The settings file is larger than 4 MB. Make it smaller in a text editor, then reopen your notes folder.",
    "設定檔超過 4 MB，請用文字編輯器縮小後重新開啟資料夾"};
inline constexpr Message settings_too_many{
    "The settings list too many tags, tag groups or pins (at most 10,000 tags, 1,000 groups and 10,000 pins).",
    "設定中的標籤、標籤群組或釘選太多（最多 10,000 個標籤、1,000 個群組、10,000 個釘選）"};

// Start-up and the tray.
inline constexpr Message failed_to_start{"Quillnest failed to start.", "Quillnest 啟動失敗"};
// Followed by the lock file's path.
inline constexpr Message instance_lock_not_file{
    "Quillnest did not start: its lock file is not a regular file. Remove it and start again:",
    "Quillnest 未啟動：鎖定檔不是一般檔案，請移除後再啟動："};
// Followed by the running program's process id.
inline constexpr Message instance_not_answering{"Quillnest is already running but does not answer. Its process:",
                                                "Quillnest 已在執行，但沒有回應。其程序："};
inline constexpr Message tray_show{"Show Quillnest", "顯示 Quillnest"};
inline constexpr Message tray_exit{"Quit Quillnest", "結束 Quillnest"};

// ---- Drawer shell: shortcuts, login item, bottom handle ---------------------------
// Global shortcuts.
inline constexpr Message shortcut_needs_modifier{"Include a modifier key in the shortcut.", "請加上修飾鍵"};
inline constexpr Message shortcut_unavailable{"This shortcut is unavailable. Try a different key combination.",
                                              "無法使用這組快捷鍵，請換一組試試。"};

// Login item.
inline constexpr Message login_unavailable{"Autostart settings are unavailable on this computer.",
                                           "這台電腦無法使用自動啟動設定"};
inline constexpr Message login_update_failed{
    "Couldn’t update the autostart entry. Check that ~/.config/autostart can be written.",
    "無法變更自動啟動項目。請確認 ~/.config/autostart 可以寫入。"};

// The bottom handle and the focus bar.
inline constexpr Message handle_open_hint{"Click or swipe up with two fingers to open", "點一下或雙指上滑展開"};
inline constexpr Message focus_mode{"Focus mode", "專注模式"};
inline constexpr Message focus_complete{"Focus complete", "專注完成"};
inline constexpr Message focus_undo{"Undo", "復原完成"};
inline constexpr Message focus_pause{"Pause focus", "暫停專注"};
inline constexpr Message focus_resume{"Resume focus", "繼續專注"};
inline constexpr Message focus_finish{"Finish focus", "完成專注"};
// ---- end of drawer shell ----------------------------------------------------------

// Opening links, files and folders with the desktop's opener.
inline constexpr Message opener_missing{"Couldn’t find xdg-open, which opens links and folders. Install xdg-utils.",
                                        "找不到開啟連結與資料夾的 xdg-open，請安裝 xdg-utils。"};

// ---- Maintenance ----------------------------------------------------------------
inline constexpr Message choose_update_package{"Choose your Quillnest.app.tar.gz update",
                                               "選擇 Quillnest.app.tar.gz 更新檔"};
inline constexpr Message save_skill_title{"Save AI skill", "儲存 AI 技能"};
inline constexpr Message close_previous_dialog{"Close the previous dialog first.", "請先關閉上一個視窗。"};
inline constexpr Message choose_local_location{"Choose a local file location.", "請選擇本機檔案位置。"};
inline constexpr Message zip_extension_needed{"Choose a filename ending in .zip.", "請使用 .zip 副檔名。"};
inline constexpr Message skill_name_in_use{"That name is in use. Choose another name or location.",
                                           "同名檔案已存在，請另選名稱或位置。"};
inline constexpr Message skill_not_saved{
    "Couldn’t save the skill. Choose a writable folder and an unused filename.",
    "無法另存技能，請確認位置可寫入且沒有同名檔案。"};
inline constexpr Message save_dialog_failed{"Couldn’t open the Save dialog.", "無法開啟儲存視窗。"};
// ---- end of maintenance -----------------------------------------------------------

}  // namespace msg
}  // namespace qn
