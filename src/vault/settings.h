// The notes folder's settings file (settings.json in the data folder): reading and
// conflict-checked writing, the daily folder list it implies, and the tag-registry
// migration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qn {

struct Store;
struct Vault;

// Without `json`: answers the settings text ("{}" when there is no file) and refreshes
// the vault's daily folder list. With `json`: writes it after the checks and answers it.
Result<std::string> load_or_save_settings(Vault& vault, const std::optional<std::string>& json,
                                          const std::optional<std::string>& expected);

// The daily folder list a settings text implies: its daily folder first, then its
// history, then "Daily".
Result<std::vector<std::string>> daily_folders_from_settings(const Vault& vault, std::string_view text);

// Whether `name` can be a folder directly inside the notes folder: not empty, no white
// space at either end, no leading ".", no "/", ":" or "\", no control character, and
// none of the names the scan leaves out (".app" suffix, "node_modules", "target").
bool is_valid_folder_name(std::string_view name);

// The body of the `settings` command, under the open-folder check: reads without `json`,
// writes with it (checked against `expected`), and with `migration_from` runs the
// tag-registry migration, which backs the old text up first. Answers the settings text.
Result<std::string> update_settings(Store& store, const std::string& root, std::optional<std::string> json,
                                    std::optional<std::string> migration_from,
                                    std::optional<std::string> expected);

}  // namespace qn
