// The feedback report: a short text built from the user's request and the support
// journal in the current UI language, handed to the mail client as a mailto: link once
// the user has confirmed exactly that text; and the update guide's page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_read.h"
#include "core/result.h"
#include "platform/shell.h"
#include "support/journal.h"

namespace qn {

enum class Topic : std::uint8_t { general, notes, tags, focus, shortcut, updates, interface, incident };
enum class Frequency : std::uint8_t { once, sometimes, always, unknown };

struct Request {
  Topic topic = Topic::general;
  Frequency frequency = Frequency::unknown;
  bool diagnostics = false;
};

// Exactly the three keys (or an array of three); unknown keys are refused.
Result<Request> read_request(const JsonDocument& doc, const JsonValue& value);

// The report text: topic line, frequency line, and the diagnostics line when asked.
std::string build_report(const Journal& journal, const Request& request, std::string_view machine);
std::string build_report(const Journal& journal, const Request& request);

// application/x-www-form-urlencoded bytes, a space written "%20".
std::string encode_mail_text(std::string_view text);
std::string report_mail_link(std::string_view address, std::string_view report);

// The mail link of the report when `confirmed` is the report as it is built now.
Result<std::string> confirmed_mail_link(const Journal& journal, const Request& request, std::string_view confirmed);
// Opens the mail message of that link, waiting for the opener.
Status open_report_mail(Shell& shell, const Journal& journal, const Request& request, std::string_view confirmed);

// The guide's page in the current UI language.
std::string update_guide_url();
// Opens the guide's page (named when the call is made), waiting for the opener; fails
// with "guide".
Status open_update_guide(Shell& shell, const std::string& url = update_guide_url());

}  // namespace qn
