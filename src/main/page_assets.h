// The page built into the executable, served to the window's URL scheme.
#pragma once

#include <string_view>

#include "shell/asset_server.h"
#include "shell/gtk/gtk_shell.h"

namespace qn {

using PageAssets = AssetTable;

// The embedded table with its script hashes.
PageAssets generated_page_assets();

PageResponse serve_page_asset(const PageAssets& assets, std::string_view path);

}  // namespace qn
