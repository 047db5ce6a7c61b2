// Serving the page's files: path fallbacks, percent-decoding, decompression, content
// types and the policy given to HTML responses. Tables are compressed here.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "shell/asset_server.h"
#include "shell/embedded_assets.h"

namespace qn {
namespace {

// The buffer starts at the encoder's worst-case size and is cut down once the real length is
// known. EXPECT_TRUE is used because ASSERT macros return without a value and cannot stand in a
// function that returns one.
std::vector<unsigned char> brotli(std::string_view text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()));
  // Goes in as the capacity of out and comes back as the number of bytes written.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// Owns the compressed bytes and paths that a table's views point into.
class Files {
 public:
  void add(std::string path, std::string_view text) { add_stored(std::move(path), brotli(text)); }
  // Takes bytes as they are, so a test can store something that is not a valid brotli stream. Path
  // and bytes share an index in the two vectors, and table() pairs them by it.
  void add_stored(std::string path, std::vector<unsigned char> stored) {
    paths_.push_back(std::move(path));
    stored_.push_back(std::move(stored));
  }
  // Call this after the last add: growing paths_ can move its strings and leave the views of an
  // earlier table dangling. The Files object must also outlive the table.
  AssetTable table(std::vector<std::string> script_hashes = {}) const {
    AssetTable table;
    for (std::size_t i = 0; i < paths_.size(); ++i) table.assets.push_back({paths_[i], stored_[i]});
    table.script_hashes = std::move(script_hashes);
    return table;
  }

 private:
  std::vector<std::string> paths_;
  std::vector<std::vector<unsigned char>> stored_;
};

const std::string index_html = "<!doctype html><div id=\"root\"></div>";
// The single quotes belong to the policy's source syntax, so the hash is carried and compared with
// them included.
const std::string page_hash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

// Larger than one decoder output chunk, and not trivially compressible.
std::string big_script() {
  std::string text;
  // The multiplier scatters the numbers while keeping every run identical: i = 1 gives "let
  // v7919;" and i = 13 gives 102947 % 100003, so "let v2944;". The loop ends after some tens of
  // thousands of rounds, well before the product could overflow an int.
  for (int i = 0; text.size() < 300'000; ++i) text += "let v" + std::to_string(i * 7919 % 100003) + ";";
  return text;
}

class ServeAsset : public ::testing::Test {
 protected:
  ServeAsset() {
    files_.add("/index.html", index_html);
    // script_ is ready here because member initialisers run before the constructor's body,
    // although it is declared after files_.
    files_.add("/assets/index-a1.js", script_);
    files_.add("/assets/x.css", "body{}");
    files_.add("/docs.html", "docs page");
    files_.add("/guide/index.html", "guide page");
    files_.add("/\xE6\x97\xA5\xE8\xA8\x98 1.svg", "<svg/>");  // "日記 1.svg"
    files_.add("/data.bin", "\x01\x02");
    // Built last, since the table's views must be taken when no more files will be added.
    table_ = files_.table({page_hash});
  }

  // Declared before table_, so it is destroyed after the views that point into it.
  Files files_;
  std::string script_ = big_script();
  AssetTable table_;
};

// Covers a path that matches as it stands, one completed by ".html" ("/docs") and one completed by
// "/index.html" ("/guide"). Anything else gets the index page with status 200, not 404.
TEST_F(ServeAsset, FindsTheFileOrFallsBackToTheHtml) {
  struct Case {
    std::string request;
    std::string body;
    std::string content_type;
  };
  // The decoded path is what gets looked up: "/assets%2fx%2Ecss" becomes "/assets/x.css", with hex
  // digits in either case. "/guide/" loses its slash and then finds "/guide/index.html", while
  // "/assets/x.css//" becomes "/assets/x.css/", which matches nothing.
  const std::vector<Case> cases = {
      {"/", index_html, "text/html"},
      {"", index_html, "text/html"},
      {"/index.html", index_html, "text/html"},
      {"/index", index_html, "text/html"},
      {"/no/such/file.png", index_html, "text/html"},
      {"/assets/", index_html, "text/html"},
      {"//", index_html, "text/html"},
      {"/assets/index-a1.js", script_, "text/javascript"},
      {"/assets/x.css", "body{}", "text/css"},
      {"/assets/x.css/", "body{}", "text/css"},  // one trailing "/" is dropped
      {"/assets/x.css//", index_html, "text/html"},  // but only one
      {"/docs", "docs page", "text/html"},
      {"/guide", "guide page", "text/html"},
      {"/guide/", "guide page", "text/html"},
      {"/data.bin", "\x01\x02", "application/octet-stream"},
      // Percent-decoding, before the lookup.
      {"/%E6%97%A5%E8%A8%98%201.svg", "<svg/>", "image/svg+xml"},
      {"/assets%2fx%2Ecss", "body{}", "text/css"},
      {"/%E6%97%A5%E8%A8%98 1.svg", "<svg/>", "image/svg+xml"},
      {"/assets/x.css%", index_html, "text/html"},   // a lone "%" stays
      {"/assets/x.css%zz", index_html, "text/html"},
      {"/%FF%FE", index_html, "text/html"},          // invalid UTF-8 is replaced, not refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("request \"" + c.request + "\"");
    ServedAsset served = serve_asset(table_, c.request);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, c.body);
    // The type follows the file that was served, not the request: "/no/such/file.png" is answered
    // as text/html.
    EXPECT_EQ(served.content_type, c.content_type);
    EXPECT_EQ(served.content_security_policy.has_value(), c.content_type == "text/html");
  }
}

TEST_F(ServeAsset, HtmlPolicyAddsScriptSrcWithSelfAndTheScriptHashes) {
  // The configured policy stays in front and script-src is appended as a further directive.
  const std::string expected = std::string(page_content_security_policy) +
                               "; script-src 'self' " + page_hash;
  // "/unknown" falls back to the index and "/docs" has its own file, yet both carry the table's
  // hashes, which apply to every HTML response here.
  for (std::string request : {"/", "", "/unknown", "/docs"}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(serve_asset(table_, request).content_security_policy, expected);
  }
  EXPECT_EQ(serve_asset(table_, "/assets/x.css").content_security_policy, std::nullopt);
}

TEST_F(ServeAsset, PolicyStaysAsConfiguredWithoutHashesOrNonces) {
  // A second table over the same files, this time with no script hashes, so no script-src
  // directive may be appended.
  AssetTable table = files_.table();
  EXPECT_EQ(serve_asset(table, "/").content_security_policy,
            std::string(page_content_security_policy));
}

TEST_F(ServeAsset, InlineScriptHashesApplyToTheirOwnFileOnly) {
  // The key is the stored path "/docs.html", although the page is requested as "/docs". The file's
  // own hashes come after the table's.
  table_.inline_script_hashes["/docs.html"] = {"'sha256-inline='"};
  EXPECT_EQ(serve_asset(table_, "/docs").content_security_policy,
            std::string(page_content_security_policy) + "; script-src 'self' " + page_hash +
                " 'sha256-inline='");
  EXPECT_EQ(serve_asset(table_, "/").content_security_policy->find("sha256-inline"), std::string::npos);
}

// The page holds two script placeholders and one style placeholder, so three different nonces are
// expected, each listed under the directive of its own kind.
TEST(ServeAssetNonces, EachPlaceholderGetsAFreshNonceThatThePolicyAllows) {
  Files files;
  const std::string html = "<script nonce=\"" + std::string(script_nonce_placeholder) +
                           "\"></script><script nonce=\"" + std::string(script_nonce_placeholder) +
                           "\"></script><style nonce=\"" + std::string(style_nonce_placeholder) +
                           "\"></style>";
  files.add("/index.html", html);
  ServedAsset served = serve_asset(files.table(), "/");

  std::vector<std::string> nonces;
  // The raw string needs the delimiter "re" because the pattern itself contains a closing
  // parenthesis followed by a quote, which would end a plain one.
  const std::regex nonce(R"re(nonce="(\d+)")re");
  // Matches come in document order, so entries 0 and 1 belong to the scripts and entry 2 to the
  // style.
  for (std::sregex_iterator it(served.body.begin(), served.body.end(), nonce), end; it != end; ++it) {
    nonces.push_back((*it)[1]);
  }
  // Must stop the test on failure, since the entries are indexed below.
  ASSERT_EQ(nonces.size(), 3u) << served.body;
  EXPECT_EQ(std::set<std::string>(nonces.begin(), nonces.end()).size(), 3u);
  // The surrounding markup has no double underscore and the nonces are digits, so one found here
  // would be leftover placeholder text.
  EXPECT_EQ(served.body.find("__"), std::string::npos);

  const std::string& policy = *served.content_security_policy;
  EXPECT_NE(policy.find("; script-src 'self' 'nonce-" + nonces[0] + "' 'nonce-" + nonces[1] + "'"),
            std::string::npos)
      << policy;
  // The existing style-src keeps its sources and gains the nonce.
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'nonce-" + nonces[2] + "';"),
            std::string::npos)
      << policy;
}

// The table has no index page, so an unmatched path has nothing to fall back to and ends in 404.
TEST(ServeAssetFailures, MissingIndexAndCorruptBytes) {
  Files files;
  files.add("/assets/x.css", "body{}");
  files.add_stored("/broken.js", {0x1b, 0xff, 0x00, 0x42});
  AssetTable table = files.table();

  EXPECT_EQ(serve_asset(table, "/assets/x.css").body, "body{}");
  // The message shows the path after decoding and after the trailing slash is dropped:
  // "/notes%20x/" is reported as "/notes x".
  ServedAsset missing = serve_asset(table, "/notes%20x/");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "asset not found: /notes x");
  EXPECT_EQ(missing.content_security_policy, std::nullopt);

  // The file is found but does not decompress, which gives a 500 naming the path instead of the
  // 404 for an absent one.
  ServedAsset broken = serve_asset(table, "/broken.js");
  EXPECT_EQ(broken.status, 500);
  EXPECT_NE(broken.body.find("/broken.js"), std::string::npos) << broken.body;
}

TEST(ServeAssetHtml, InvalidUtf8IsReplacedInHtmlOnly) {
  Files files;
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one. The byte FF cannot occur in UTF-8, so in HTML it becomes U+FFFD, the bytes EF BF BD,
  // while the .bin file keeps it.
  files.add("/index.html", "a\xFF" "b");
  files.add("/raw.bin", "a\xFF" "b");
  AssetTable table = files.table();
  EXPECT_EQ(serve_asset(table, "/").body, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(serve_asset(table, "/raw.bin").body, "a\xFF" "b");
}

// The page as built and embedded: four files, one script whose hash the policy allows.
TEST(EmbeddedPage, ServesTheBuiltPageWithItsScriptHash) {
  AssetTable table = asset_table(embedded_assets(), embedded_script_hashes());
  ASSERT_EQ(table.assets.size(), 4u);
  // Stops the test on a mismatch, because the first hash is read by index further down.
  ASSERT_EQ(table.script_hashes.size(), 1u);

  ServedAsset html = serve_asset(table, "/");
  ASSERT_EQ(html.status, 200);
  // The matches hold iterators into html.body, so html must stay alive and unchanged while the
  // captured script and style paths are used.
  std::smatch script, style;
  ASSERT_TRUE(std::regex_search(
      html.body, script, std::regex(R"re(<script type="module" crossorigin src="(/assets/index-[^"]+\.js)"></script>)re")))
      << html.body;
  ASSERT_TRUE(std::regex_search(
      html.body, style, std::regex(R"re(<link rel="stylesheet" crossorigin href="(/assets/index-[^"]+\.css)">)re")));
  EXPECT_NE(html.body.find("<html lang=\"zh-Hant\">"), std::string::npos);
  EXPECT_NE(html.body.find("<div id=\"root\"></div>"), std::string::npos);
  // Matches a script tag without src or any style element. Neither may be present, so everything
  // the page runs or styles with comes from separate files.
  EXPECT_EQ(std::regex_search(html.body, std::regex("<script(?![^>]*src=)|<style")), false);

  ServedAsset js = serve_asset(table, script[1].str());
  EXPECT_EQ(js.content_type, "text/javascript");
  unsigned char digest[32];
  // Hashes the decompressed body, which is what the browser receives, not the stored brotli bytes.
  SHA256(reinterpret_cast<const unsigned char*>(js.body.data()), js.body.size(), digest);
  // 32 digest bytes make 11 groups of three, the last one padded, so 44 characters plus the
  // terminating zero that EVP_EncodeBlock writes.
  unsigned char base64[45];
  EVP_EncodeBlock(base64, digest, sizeof digest);
  const std::string hash = "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
  EXPECT_EQ(table.script_hashes[0], hash);
  EXPECT_NE(html.content_security_policy->find("script-src 'self' " + hash), std::string::npos);

  EXPECT_EQ(serve_asset(table, style[1].str()).content_type, "text/css");
  ServedAsset mark = serve_asset(table, "/mark.svg");
  EXPECT_EQ(mark.content_type, "image/svg+xml");
  EXPECT_NE(mark.body.find("viewBox=\"0 0 1024 1024\""), std::string::npos);
  EXPECT_NE(mark.body.find("<title>Quillnest</title>"), std::string::npos);
}

}  // namespace
}  // namespace qn
