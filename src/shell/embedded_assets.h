// The page's built files, compiled into the executable. The definitions are generated at
// build time from page/dist by tools/embed_assets.mjs (library quillnest_page_assets).
#pragma once

#include <span>
#include <string_view>

namespace qn {

struct EmbeddedAsset {
  std::string_view path;                 // as requested: "/index.html", "/assets/index-XXXX.js"
  std::span<const unsigned char> brotli; // the file's bytes, Brotli-compressed
};

// Every file of the page, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// One CSP hash source ("'sha256-" + Base64 + "'") per script file of the page.
std::span<const std::string_view> embedded_script_hashes();

}  // namespace qn
