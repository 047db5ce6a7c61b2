// The preferred language read from the environment, and the tag the web view is given.
#include "shell/environment.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qn {
namespace {

constexpr const char* language_variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the four variables for one test and puts the old values back.
class LanguageEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : language_variables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The same cases as the page's test of resolve_language with the system language.
TEST_F(LanguageEnvironment, EnglishUnlessTheFirstPreferredLanguageIsChinese) {
  struct Case {
    const char* lang;
    bool english;
  };
  for (const Case& c : {Case{"en_US.UTF-8", true}, Case{"EN_us", true}, Case{"en", true}, Case{"en-GB", true},
                        Case{"C", true}, Case{"C.UTF-8", true}, Case{"POSIX", true}, Case{"", true},
                        Case{"ja_JP.UTF-8", true}, Case{"fr", true}, Case{"zhx", true}, Case{"zh", false},
                        Case{"zh_TW.UTF-8", false}, Case{"ZH-hk", false}, Case{"zh_CN", false},
                        Case{"zh-Hant-TW", false}}) {
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(prefers_english(), c.english) << '"' << c.lang << '"';
    // What the page is handed resolves the same way there and here.
    EXPECT_EQ(!is_chinese_language(language_tag(c.lang)), c.english) << '"' << c.lang << '"';
  }
}

TEST_F(LanguageEnvironment, TakesTheFirstEntryOfTheFirstVariableThatIsSet) {
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("LC_MESSAGES", "", 1);
  ::setenv("LANGUAGE", "zh_TW:en", 1);
  EXPECT_EQ(preferred_language(), "zh_TW");
  EXPECT_FALSE(prefers_english());
  ::setenv("LANGUAGE", "", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(preferred_language(), "C.UTF-8");
  EXPECT_TRUE(prefers_english());
}

TEST(LanguageTag, IsTheLocaleInTagSpelling) {
  for (auto [locale, tag] : {std::pair{"zh_TW.UTF-8", "zh-TW"}, std::pair{"en_GB", "en-GB"},
                             std::pair{"sr_RS@latin", "sr-RS"}, std::pair{"C.UTF-8", "en-US"},
                             std::pair{"POSIX", "en-US"}, std::pair{"", "en-US"}, std::pair{"de", "de"}})
    EXPECT_EQ(language_tag(locale), tag) << locale;
}

}  // namespace
}  // namespace qn
