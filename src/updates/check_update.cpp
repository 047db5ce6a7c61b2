/*
 * Downloads the release feed with libcurl, has it checked, and stores the outcome in
 * PendingUpdate. During the transfer take_chunk collects the body and records in Body why it
 * stopped, which fetch_feed turns into an error key. check_update touches the pending release only
 * after the download and the feed check have succeeded, so a failed check leaves the earlier offer
 * in place.
 */
#include "updates/check_update.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

#include "core/package_version.h"
#include "resources/build_settings.h"

namespace qn {
namespace {

constexpr std::size_t feed_limit = 32768;

// State shared between fetch_feed and take_chunk. When the callback refuses data curl reports just
// a write error, and the two flags preserve the actual reason.
struct Body {
  CURL* curl;
  std::string bytes = {};
  bool wrong_status = false;
  bool too_large = false;
};

// Stops the transfer at an answer that is not 200 (its body is not wanted) and before
// a chunk would take the body past the limit.
std::size_t take_chunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  std::size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(body->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    body->wrong_status = true;
    return 0;
  }
  // A body of exactly 32,768 bytes is accepted. Testing before the append keeps the buffer within
  // the limit.
  if (body->bytes.size() + n > feed_limit) {
    body->too_large = true;
    return 0;
  }
  body->bytes.append(data, n);
  return n;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct HeadersFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

FeedRequest default_feed_request() {
  return FeedRequest{"https://" + std::string(build::web_host) + std::string(build::feed_path), "", 15000};
}

Result<std::optional<std::string>> fetch_feed(const FeedRequest& request) {
  static std::once_flag global;
  // curl's global setup must precede the first handle; call_once also makes simultaneous first
  // calls wait for it.
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return fail("network");
  std::unique_ptr<curl_slist, HeadersFree> headers(curl_slist_append(nullptr, "Accept: application/json"));
  if (!headers) return fail("network");
  Body body{curl.get()};
  std::string agent = "Quillnest/" + std::string(package_version);
  CURL* c = curl.get();
  // The chain stops at the first option curl rejects, so no transfer starts half configured. curl
  // copies the strings but keeps pointers to the header list and body, which must outlive the
  // transfer. Redirects are not followed and so end as a wrong status. CURLOPT_NOSIGNAL keeps
  // timeouts from using signals, which matters with several threads.
  bool set = curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeout_ms) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take_chunk) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_WRITEDATA, &body) == CURLE_OK &&
             (request.ca_file.empty() || curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str()) == CURLE_OK);
  if (!set) return fail("network");
  CURLcode done = curl_easy_perform(c);
  // Tested before the curl result, because an oversized body makes the transfer fail too and would
  // otherwise be reported as "network".
  if (body.too_large) return fail("feed");
  if (done != CURLE_OK || body.wrong_status) return fail("network");
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // An answer without a body never reaches take_chunk, so the status is checked again here. 204
  // gives no value, whereas an empty 200 gives an empty string that still goes through the feed
  // check.
  if (status == 204) return std::optional<std::string>();
  if (status != 200) return fail("network");
  return std::optional<std::string>(std::move(body.bytes));
}

Result<std::string> check_update(PendingUpdate& pending, const FeedRequest& request) {
  auto body = fetch_feed(request);
  if (!body) return fail(std::move(body.error()));
  std::optional<Release> offered;
  if (*body) {
    auto checked = check_feed(**body, package_version);
    if (!checked) return fail(std::move(checked.error()));
    offered = std::move(*checked);
  }
  // Built before the lock is taken, since offered is moved into the pending slot afterwards.
  std::string answer = offered ? offered_release_json(*offered) : "null";
  // If the slot cannot be locked, it is left as it was. Otherwise it is overwritten even when
  // nothing is offered, which clears an older release.
  auto guard = pending.release.lock();
  if (!guard) return fail("busy");
  **guard = std::move(offered);
  return answer;
}

}  // namespace qn
