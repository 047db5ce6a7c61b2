/*
 * Builds the asset table from the embedded files and their script hashes, and repacks each served
 * asset as the response type the shell expects.
 */
#include "main/page_assets.h"

#include "shell/embedded_assets.h"

namespace qn {

PageAssets generated_page_assets() { return asset_table(embedded_assets(), embedded_script_hashes()); }

PageResponse serve_page_asset(const PageAssets& assets, std::string_view path) {
  ServedAsset served = serve_asset(assets, path);
  return PageResponse{served.status, std::move(served.content_type), std::move(served.body),
                      std::move(served.content_security_policy)};
}

}  // namespace qn
