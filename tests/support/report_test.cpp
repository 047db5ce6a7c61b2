// The feedback report's text in both languages, its mail link's encoding, the request
// reader, and that only the confirmed text is ever handed to the mail client.
#include "support/report.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "shell/headless/headless_shell.h"

namespace qn {
namespace {

// Holds the interface language at English (1) or Chinese (0) for one scope. `saved` is initialised
// before the constructor body changes the language, so the destructor can put the earlier one
// back. A guard nested in another therefore returns to the outer guard's language.
struct Language {
  explicit Language(bool english) : saved(ui_language()) { set_ui_language(english ? 1 : 0); }
  ~Language() { set_ui_language(saved); }
  std::uint8_t saved;
};

// Version and system are fixed so that the expected texts can be written out in full; only the way
// the previous session ended varies.
Journal journal_after(SessionEnd previous) { return Journal{"1.0.1", "Debian 12", -1, previous}; }

// A parse error is passed on in the same Result as a refusal by the reader, so callers see
// malformed JSON and a wrong shape alike as a failure.
Result<Request> request_from(std::string_view json) {
  auto doc = JsonDocument::parse(json);
  if (!doc) return fail(doc.error());
  return read_request(*doc, doc->root());
}

TEST(Report, TextInBothLanguages) {
  // The third field of a request decides whether the line with version, system and machine is
  // added. For `Topic::incident` the previous session's end picks the first line instead of a
  // fixed topic name, and `none` and `unclean` give the same text there.
  struct Case {
    bool english;
    Request request;
    SessionEnd previous;
    std::string_view text;
  } cases[] = {
      {true, {Topic::shortcut, Frequency::always, true}, SessionEnd::none,
       "Quillnest · Shortcuts\nFrequency · Every time\nQuillnest 1.0.1 · Debian 12 · aarch64"},
      {true, {Topic::general, Frequency::once, false}, SessionEnd::none,
       "Quillnest · Other issue or suggestion\nFrequency · Once"},
      {true, {Topic::incident, Frequency::sometimes, false}, SessionEnd::panic,
       "Quillnest · Unexpected exit after an internal error\nFrequency · Sometimes"},
      {true, {Topic::incident, Frequency::unknown, false}, SessionEnd::mac_crash,
       "Quillnest · The system recorded a Quillnest crash\nFrequency · Not sure"},
      {true, {Topic::incident, Frequency::once, false}, SessionEnd::none,
       "Quillnest · Unexpected exit, cause unknown\nFrequency · Once"},
      {true, {Topic::incident, Frequency::once, false}, SessionEnd::unclean,
       "Quillnest · Unexpected exit, cause unknown\nFrequency · Once"},
      {false, {Topic::notes, Frequency::always, true}, SessionEnd::none,
       "Quillnest · 筆記與檔案\n發生頻率 · 每次\nQuillnest 1.0.1 · Debian 12 · aarch64"},
      {false, {Topic::incident, Frequency::sometimes, false}, SessionEnd::panic,
       "Quillnest · 程式錯誤後未正常結束\n發生頻率 · 偶爾"},
      {false, {Topic::interface, Frequency::unknown, false}, SessionEnd::none, "Quillnest · 介面錯誤\n發生頻率 · 不確定"},
  };
  for (const auto& c : cases) {
    // Made anew in each round, so the text is built in the case's language and the earlier
    // language is back before the next case.
    Language language(c.english);
    EXPECT_EQ(build_report(journal_after(c.previous), c.request, "aarch64"), c.text);
  }
  // The machine named is this one's.
  Language english(true);
  std::string report = build_report(journal_after(SessionEnd::none), {Topic::tags, Frequency::once, true});
  EXPECT_TRUE(report.starts_with("Quillnest · Tags and pins\nFrequency · Once\nQuillnest 1.0.1 · Debian 12 · "));
  EXPECT_FALSE(report.ends_with("aarch64"));
}

TEST(Report, MailLinkEncoding) {
  // Encoding works on UTF-8 bytes: "·" is two bytes and becomes %C2%B7, and the two Chinese
  // characters give six escapes. Letters, digits and `*-._` stay as they are. A space becomes %20,
  // not a plus sign, and `~` is escaped too.
  struct Case {
    std::string_view text;
    std::string_view encoded;
  } cases[] = {
      {"a b", "a%20b"},          {"·", "%C2%B7"},           {"\n", "%0A"},       {"*-._", "*-._"},
      {"+&=?#%", "%2B%26%3D%3F%23%25"}, {"~/:", "%7E%2F%3A"}, {"發生", "%E7%99%BC%E7%94%9F"}, {"AZaz09", "AZaz09"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_mail_text(c.text), c.encoded) << c.text;
  EXPECT_EQ(report_mail_link("help@example.com", "Quillnest · Updates\nFrequency · Once"),
            "mailto:help@example.com?subject=Quillnest%20feedback&body=Quillnest%20%C2%B7%20Updates%0AFrequency%20%C2%B7%20"
            "Once");
}

TEST(Report, RequestReader) {
  // An object may list its fields in either order shown, and an array gives them by position. A
  // topic or frequency is a string or an object with one key whose value is null. Missing,
  // repeated or extra fields, another letter case and a wrong value type are refused.
  struct Case {
    std::string_view json;
    bool ok;
  } cases[] = {
      {R"({"topic":"notes","frequency":"once","diagnostics":true})", true},
      {R"({"diagnostics":false,"frequency":"always","topic":"incident"})", true},
      {R"(["focus","sometimes",false])", true},
      {R"({"topic":{"notes":null},"frequency":{"unknown":null},"diagnostics":true})", true},
      {R"({"topic":"notes","frequency":"once","diagnostics":true,"extra":1})", false},
      {R"({"topic":"notes","frequency":"once"})", false},
      {R"({"topic":"notes","topic":"tags","frequency":"once","diagnostics":true})", false},
      {R"(["focus","sometimes"])", false},
      {R"(["focus","sometimes",false,1])", false},
      {R"({"topic":"Notes","frequency":"once","diagnostics":true})", false},
      {R"({"topic":{"notes":1},"frequency":"once","diagnostics":true})", false},
      {R"({"topic":{"notes":null,"tags":null},"frequency":"once","diagnostics":true})", false},
      {R"({"topic":"notes","frequency":"never","diagnostics":true})", false},
      {R"({"topic":"notes","frequency":"once","diagnostics":"yes"})", false},
      {R"("notes")", false},
  };
  for (const auto& c : cases) EXPECT_EQ(request_from(c.json).has_value(), c.ok) << c.json;
  // The table only shows that input is accepted; this shows that the values reach the right
  // fields, including a topic in its object form.
  auto parsed = request_from(R"({"topic":{"notes":null},"frequency":"always","diagnostics":true})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->topic, Topic::notes);
  EXPECT_EQ(parsed->frequency, Frequency::always);
  EXPECT_TRUE(parsed->diagnostics);
  // The column is that of the closing quote of the offending string: `"extra"` takes columns 56 to
  // 62 here, and `"bugs"` takes columns 10 to 15 in the next check.
  EXPECT_EQ(request_from(R"({"topic":"notes","frequency":"once","diagnostics":true,"extra":1})").error(),
            "unknown field `extra`, expected one of `topic`, `frequency`, `diagnostics` in struct Request at line 1 "
            "column 62");
  EXPECT_EQ(request_from(R"({"topic":"bugs","frequency":"once","diagnostics":true})").error(),
            "unknown variant `bugs`, expected one of `general`, `notes`, `tags`, `focus`, `shortcut`, `updates`, "
            "`interface`, `incident` at line 1 column 15");
}

TEST(Report, OnlyTheConfirmedTextIsMailed) {
  HeadlessShell shell;
  Journal journal = journal_after(SessionEnd::none);
  Request request{Topic::updates, Frequency::once, false};
  Language english(true);
  // This stands for the preview the user confirmed. The calls below must be given exactly this
  // text, and it must still match the journal, request and language at that time.
  std::string shown = build_report(journal, request);
  {
    Language chinese(false);  // the language changed after the preview
    EXPECT_FALSE(open_report_mail(shell, journal, request, shown));
  }
  EXPECT_FALSE(open_report_mail(shell, journal, request, shown + " "));
  // Both refusals came before the shell was asked to open anything, so not even an altered draft
  // reaches the mail client.
  EXPECT_TRUE(shell.system_calls().empty());
  ASSERT_TRUE(open_report_mail(shell, journal, request, shown));
  ASSERT_EQ(shell.system_calls().size(), 1u);
  EXPECT_TRUE(shell.system_calls()[0].starts_with("open-wait mailto:"));
  EXPECT_TRUE(shell.system_calls()[0].ends_with("body=Quillnest%20%C2%B7%20Updates%0AFrequency%20%C2%B7%20Once"));
  // With matching text the result still depends on the shell: a mail client that fails to open
  // makes the call fail.
  shell.set_open_failure("no mail client");
  EXPECT_FALSE(open_report_mail(shell, journal, request, shown));
}

TEST(UpdateGuide, OpensThePageOfTheLanguage) {
  HeadlessShell shell;
  {
    Language english(true);
    EXPECT_TRUE(update_guide_url().ends_with("/en/updates/"));
    EXPECT_TRUE(update_guide_url().starts_with("https://"));
    EXPECT_TRUE(open_update_guide(shell));
  }
  {
    Language chinese(false);
    EXPECT_TRUE(update_guide_url().ends_with("/updates/"));
    // The English address also ends in "/updates/", so the check above would pass for both
    // languages; the absence of "/en/" tells them apart.
    EXPECT_EQ(update_guide_url().find("/en/"), std::string::npos);
    shell.set_open_failure("no browser");
    EXPECT_EQ(open_update_guide(shell).error(), "guide");
  }
  // The shell is shared by both scopes, and the attempt that failed is recorded as well, which
  // makes two calls.
  ASSERT_EQ(shell.system_calls().size(), 2u);
  EXPECT_EQ(shell.system_calls()[0], "open-wait " + std::string("https://quillnest.app/en/updates/"));
}

}  // namespace
}  // namespace qn
