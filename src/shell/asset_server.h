// Answers the web view's requests for the page's own URL scheme from the asset table:
// finds the file (every unknown path gets the page's HTML), decompresses it, and gives
// HTML responses the content security policy with the page's script hashes added.
// Knows nothing of GTK: the shell turns a ServedAsset into its own response.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_assets.h"

namespace qn {

// The page's policy before the additions made per HTML response: its own files only,
// inline styles, data URLs for images and fonts, and no connections at all: the command
// channel is the web view's message handler, which no network source needs to admit.
inline constexpr std::string_view page_content_security_policy =
    "default-src 'self'; connect-src 'none'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; "
    "frame-src 'none'; object-src 'none'";

// An HTML file may carry these; each occurrence is replaced by a fresh nonce that the
// served policy then allows. The page build emits none.
inline constexpr std::string_view script_nonce_placeholder = "__QUILLNEST_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__QUILLNEST_STYLE_NONCE__";

// What serve_asset looks in. The views it holds (paths, bytes) must outlive the table:
// the built-in ones are static.
struct AssetTable {
  std::vector<EmbeddedAsset> assets;
  // CSP hash sources allowed on every HTML response: one per script file.
  std::vector<std::string> script_hashes;
  // Hashes of the inline scripts of one HTML file, by its path ("/index.html").
  std::map<std::string, std::vector<std::string>, std::less<>> inline_script_hashes;
  std::vector<std::string> style_hashes;
};

// The table as compiled into the executable:
//   asset_table(embedded_assets(), embedded_script_hashes())
AssetTable asset_table(std::span<const EmbeddedAsset> assets,
                       std::span<const std::string_view> script_hashes);

struct ServedAsset {
  int status = 200;
  std::string content_type;
  std::string body;
  // Set on HTML responses only.
  std::optional<std::string> content_security_policy;
};

// `request_path` is the path of the requested URL, still percent-encoded. Answers 200
// with the file; 404 "asset not found: {path}" only when the table has no index.html;
// 500 when stored bytes do not decompress.
ServedAsset serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace qn
