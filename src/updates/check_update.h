// The update check: one HTTPS GET of the release feed, strictly limited, then the
// feed's rules; an offered release waits in PendingUpdate for install_update.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "updates/release.h"

namespace qn {

struct FeedRequest {
  std::string url;          // https only
  std::string ca_file;      // empty: the system's certificates
  long timeout_ms = 15000;  // the whole request, first byte to last
};

// https:// + the web host + the feed path of this build.
FeedRequest default_feed_request();

// The feed body, read up to 32,768 bytes: nothing for 204. Fails with "network" or "feed".
Result<std::optional<std::string>> fetch_feed(const FeedRequest& request);

// Fetches and checks the feed against this build's version, then replaces what
// `pending` holds. Answers the JSON for the page: null, or the offered release.
// Failures are the keys "network", "feed", "signature" and "busy".
Result<std::string> check_update(PendingUpdate& pending, const FeedRequest& request);

}  // namespace qn
