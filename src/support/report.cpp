/*
 * Turns page JSON into a Request, renders it as localized text, and opens that text as a mail
 * draft. read_request fixes both enum values first, and the label tables are then indexed by those
 * values. The same build_report produces the text to show and, later, the text compared with what
 * the user confirmed, so open_report_mail fails if the journal, request or language has altered it
 * in between. No state is kept here; the journal and Shell belong to the caller.
 */
#include "support/report.h"

#include <array>

#include "core/messages.h"
#include "resources/build_settings.h"
#include "support/system_name.h"

namespace qn {
namespace {

// The order is a contract with read_request, which asks for these fields by index: 0 topic, 1
// frequency, 2 diagnostics.
constexpr std::array<std::string_view, 3> request_fields{"topic", "frequency", "diagnostics"};
constexpr RecordShape request_shape{"struct Request", request_fields, 3, 3, true};
// Positions must follow the Topic enumerators, since the index found is cast straight to Topic:
// "focus" is at 3, which is Topic::focus. frequency_names pairs with Frequency in the same way.
constexpr std::array<std::string_view, 8> topic_names{"general",  "notes",   "tags",      "focus",
                                                      "shortcut", "updates", "interface", "incident"};
constexpr std::array<std::string_view, 4> frequency_names{"once", "sometimes", "always", "unknown"};

// One entry fewer than Topic has values: incident has no label here, so it must stay the last
// enumerator and be handled before this table is indexed.
constexpr std::array<Message, 7> topic_labels{
    Message{"Other issue or suggestion", "其他問題或建議"},
    Message{"Notes and files", "筆記與檔案"},
    Message{"Tags and pins", "標籤與釘選"},
    Message{"Focus timer", "專注計時"},
    Message{"Shortcuts", "快捷鍵"},
    Message{"Updates", "更新"},
    Message{"Interface error", "介面錯誤"},
};
constexpr Message incident_after_panic{"Unexpected exit after an internal error", "程式錯誤後未正常結束"};
constexpr Message incident_after_crash{"The system recorded a Quillnest crash", "系統有 Quillnest 當機紀錄"};
constexpr Message incident_unknown{"Unexpected exit, cause unknown", "上次未正常結束，原因未確認"};
constexpr std::array<Message, 4> frequency_labels{
    Message{"Once", "一次"},
    Message{"Sometimes", "偶爾"},
    Message{"Every time", "每次"},
    Message{"Not sure", "不確定"},
};
constexpr Message frequency_caption{"Frequency", "發生頻率"};
constexpr std::string_view dot = " \u00B7 ";

// An incident is worded by how the journal says the previous session ended; the other topics
// depend on the request alone.
std::string topic_label(const Journal& journal, Topic topic) {
  if (topic != Topic::incident) return text(topic_labels[static_cast<std::size_t>(topic)]);
  switch (journal.previous) {
    case SessionEnd::panic: return text(incident_after_panic);
    case SessionEnd::mac_crash: return text(incident_after_crash);
    default: return text(incident_unknown);
  }
}

}  // namespace

Result<Request> read_request(const JsonDocument& doc, const JsonValue& value) {
  auto fields = RecordFields::read(doc, value, request_shape);
  if (!fields) return fail(std::move(fields.error()));
  Request request;
  // Topic and frequency are both required, and the first missing or unknown one ends the read with
  // its own error, so a partly filled Request is never returned.
  for (std::size_t i = 0; i < 2; ++i) {
    if (!fields->has(i)) return fail(fields->missing(i));
    auto variant = i == 0 ? read_unit_variant(doc, *fields->get(i), topic_names, "Topic")
                          : read_unit_variant(doc, *fields->get(i), frequency_names, "Frequency");
    if (!variant) return fail(std::move(variant.error()));
    if (i == 0) request.topic = static_cast<Topic>(*variant);
    else request.frequency = static_cast<Frequency>(*variant);
  }
  auto diagnostics = fields->boolean(2);
  if (!diagnostics) return fail(std::move(diagnostics.error()));
  request.diagnostics = *diagnostics;
  return request;
}

// Topic::updates with Frequency::once in English gives "Quillnest · Updates", then "Frequency ·
// Once" on the next line, with no final newline. The machine name is a parameter, so the text can
// be built without asking the system.
std::string build_report(const Journal& journal, const Request& request, std::string_view machine) {
  std::string report = "Quillnest" + std::string(dot) + topic_label(journal, request.topic);
  report += "\n" + text(frequency_caption) + std::string(dot) +
            text(frequency_labels[static_cast<std::size_t>(request.frequency)]);
  if (request.diagnostics)
    report += "\nQuillnest " + journal.version + std::string(dot) + journal.os + std::string(dot) + std::string(machine);
  return report;
}

std::string build_report(const Journal& journal, const Request& request) {
  return build_report(journal, request, machine_architecture());
}

std::string encode_mail_text(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15; a negative char would
  // index outside hex. UTF-8 is escaped byte by byte: "é" (C3 A9) becomes "%C3%A9", and a newline
  // becomes "%0A".
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                 c == '-' || c == '.' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += "%20";
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// Only the report is escaped. The address goes in as given, so it must already be valid in a
// mailto: link.
std::string report_mail_link(std::string_view address, std::string_view report) {
  return "mailto:" + std::string(address) + "?subject=Quillnest%20feedback&body=" + encode_mail_text(report);
}

Result<std::string> confirmed_mail_link(const Journal& journal, const Request& request, std::string_view confirmed) {
  std::string report = build_report(journal, request);
  // The comparison is of exact bytes, so even a changed space or line break is refused.
  if (report != confirmed) return fail("the report changed since it was shown");
  return report_mail_link(build::support_mail, report);
}

Status open_report_mail(Shell& shell, const Journal& journal, const Request& request, std::string_view confirmed) {
  auto link = confirmed_mail_link(journal, request, confirmed);
  if (!link) return fail(std::move(link.error()));
  return shell.open_and_wait(*link);
}

std::string update_guide_url() {
  return "https://" + std::string(build::web_host) + (ui_english() ? "/en/updates/" : "/updates/");
}

Status open_update_guide(Shell& shell, const std::string& url) {
  // The opener's own error is replaced by the fixed key "guide".
  if (!shell.open_and_wait(url)) return fail("guide");
  return {};
}

}  // namespace qn
