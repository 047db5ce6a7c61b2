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

}  // namespace msg
}  // namespace qn
