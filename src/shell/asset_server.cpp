// Serving one request from the asset table; relies on libbrotlidec for the stored bytes.
#include "shell/asset_server.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include "core/result.h"
#include "core/utf8.h"

namespace qn {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound leaves room for both digits, so "%4" at the end of the text stays as written.
    // "%2F" gives 2 * 16 + 15 = 47, the byte of "/".
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_digit(text[i + 1]);
      int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        // Together with the loop's own step this passes the whole escape, and a decoded "%" is not
        // read again: "%2541" becomes "%41", not "A".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// An exact, case-sensitive match over the whole table. The pointer leads into table.assets and
// holds only while that vector is unchanged.
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path) {
  auto found = std::find_if(table.assets.begin(), table.assets.end(),
                            [&](const EmbeddedAsset& asset) { return asset.path == path; });
  return found == table.assets.end() ? nullptr : &*found;
}

// The name itself, then with ".html", then with "/index.html", then the page's HTML.
const EmbeddedAsset* resolve(const AssetTable& table, std::string_view name) {
  // Stored paths begin with a slash and `name` comes without one. "notes" is tried as "/notes",
  // "/notes.html" and "/notes/index.html" before the fallback.
  std::string path = "/";
  path += name;
  for (std::string_view suffix : {"", ".html", "/index.html"}) {
    if (const EmbeddedAsset* asset = find_asset(table, path + std::string(suffix))) return asset;
  }
  return find_asset(table, "/index.html");
}

Result<std::string> decompress(std::span<const unsigned char> stored) {
  // Owned by the pointer, so that each return below frees the decoder.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return fail("out of memory");
  std::string out;
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = stored.size();
  std::array<std::uint8_t, 64 * 1024> chunk;
  // The input pointer and count live outside the loop and carry on from round to round; the output
  // window starts afresh at the head of `chunk` each time.
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Taken before the result is looked at, since the round that reports success can also have
    // written the last bytes.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // The whole stored stream was handed over at the start, so a wish for more input means that
      // it ends too early.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return fail("truncated Brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
        return fail(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

// By extension, matched exactly as the policy's ".html" test is, so that every response
// served as HTML carries the policy.
std::string content_type_for(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js") || path.ends_with(".mjs")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

// ---------------------------------------------------------------- the policy

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_policy_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_policy_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_policy_space(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// The first word of each part is the directive's name and the rest are its sources: "img-src
// 'self' data:" gives "img-src" with two sources. Parts without words, as between ";;", are
// dropped.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    std::size_t end = policy.find(';');
    std::vector<std::string> words = split_words(policy.substr(0, end));
    if (!words.empty()) {
      directives.push_back({words.front(), {words.begin() + 1, words.end()}});
    }
    // The last directive may lack its ";": then the rest of the text was taken above, and emptying
    // the view ends the loop.
    policy.remove_prefix(end == std::string_view::npos ? policy.size() : end + 1);
  }
  return directives;
}

std::string format_policy(const std::vector<Directive>& directives) {
  std::string out;
  for (const Directive& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const std::string& source : directive.sources) out += " " + source;
  }
  return out;
}

// With at least one nonce or hash: the directive exists, allows 'self', and allows each.
void allow_in(std::vector<Directive>& directives, std::string_view name,
              const std::vector<std::string>& nonces, const std::vector<std::string>& hashes) {
  // Leaving the directive alone matters for style-src: browsers ignore 'unsafe-inline' once a
  // nonce or hash stands beside it, so an addition here turns off inline styles that are not
  // listed.
  if (nonces.empty() && hashes.empty()) return;
  auto found = std::ranges::find(directives, name, &Directive::name);
  if (found == directives.end()) {
    // The page's policy has no script-src of its own. Once one is added, default-src no longer
    // governs scripts, which is why 'self' has to be put in below.
    directives.push_back({std::string(name), {}});
    found = directives.end() - 1;
  }
  std::vector<std::string>& sources = found->sources;
  if (std::ranges::find(sources, "'self'") == sources.end()) sources.emplace_back("'self'");
  // Nonces are bare digits and get their quotes and prefix here; hashes are inserted as they are,
  // so they must arrive already quoted.
  for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  sources.insert(sources.end(), hashes.begin(), hashes.end());
}

std::uint64_t random_nonce() {
  // One device per thread, so concurrent requests share none. Two 32-bit draws fill the 64 bits.
  static thread_local std::random_device device;
  return (std::uint64_t{device()} << 32) | device();
}

// Replaces every placeholder in `text` by a fresh nonce and answers the nonces.
std::vector<std::string> replace_placeholders(std::string& text, std::string_view placeholder) {
  std::vector<std::string> nonces;
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    std::string nonce = std::to_string(random_nonce());
    text.replace(at, placeholder.size(), nonce);
    // The search goes on behind the inserted digits, and each occurrence gets a nonce of its own.
    at += nonce.size();
    nonces.push_back(std::move(nonce));
  }
  return nonces;
}

ServedAsset text_response(int status, std::string body) {
  return {status, "text/plain", std::move(body), std::nullopt};
}

}  // namespace

// Copies the views, not the paths and bytes they point to. The inline script hashes and the style
// hashes start empty.
AssetTable asset_table(std::span<const EmbeddedAsset> assets,
                       std::span<const std::string_view> script_hashes) {
  AssetTable table;
  table.assets.assign(assets.begin(), assets.end());
  table.script_hashes.assign(script_hashes.begin(), script_hashes.end());
  return table;
}

ServedAsset serve_asset(const AssetTable& table, std::string_view request_path) {
  // One slash at most is dropped, and before decoding, so an escaped "%2F" at the end is kept. "/"
  // becomes empty and so leads to index.html.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  // Decoded escapes can form bytes that are not UTF-8, so the repair has to follow the decoding.
  std::string path = lossy_utf8(percent_decode(request_path));

  std::string_view name = "index.html";
  if (!path.empty()) {
    // Drops the first character, normally the slash, as a whole scalar and not as one byte, so a
    // multi-byte character is never cut in two.
    std::size_t after_first = 0;
    next_scalar(path, after_first);
    name = std::string_view(path).substr(after_first);
  }
  const EmbeddedAsset* asset = resolve(table, name);
  if (!asset) return text_response(404, "asset not found: " + path);

  Result<std::string> bytes = decompress(asset->brotli);
  if (!bytes) {
    return text_response(500, "asset " + std::string(asset->path) +
                                  " could not be decompressed: " + bytes.error());
  }

  // The type follows the file that was found, not the requested path: an unknown "/x.js" answered
  // with index.html goes out as text/html with status 200.
  ServedAsset served{200, content_type_for(asset->path), std::move(*bytes), std::nullopt};
  if (asset->path.ends_with(".html")) {
    served.body = lossy_utf8(served.body);
    // Nonces are put into the body first, because the policy built below must list the same
    // values.
    std::vector<std::string> script_nonces =
        replace_placeholders(served.body, script_nonce_placeholder);
    std::vector<std::string> style_nonces =
        replace_placeholders(served.body, style_nonce_placeholder);

    // A copy, as the table is shared between requests and this page's inline hashes must not reach
    // other pages.
    std::vector<std::string> script_hashes = table.script_hashes;
    if (auto inline_hashes = table.inline_script_hashes.find(asset->path);
        inline_hashes != table.inline_script_hashes.end()) {
      script_hashes.insert(script_hashes.end(), inline_hashes->second.begin(),
                           inline_hashes->second.end());
    }
    std::vector<Directive> policy = parse_policy(page_content_security_policy);
    allow_in(policy, "script-src", script_nonces, script_hashes);
    allow_in(policy, "style-src", style_nonces, table.style_hashes);
    served.content_security_policy = format_policy(policy);
  }
  return served;
}

}  // namespace qn
