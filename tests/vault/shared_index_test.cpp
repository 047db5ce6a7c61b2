// Two programs on one configuration folder share a notes folder's index: their scans
// must take turns, not fail.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "vault/scan.h"
#include "vault/store.h"

namespace qn {
namespace {

// Scans the folder again and again for `seconds`; answers the first failure's text.
std::string scan_repeatedly(const std::string& root, const std::string& index, double seconds) {
  Vault vault;
  vault.root = root;
  vault.daily_folders = {"Daily"};
  vault.data_dir = ".quillnest";
  auto db = open_index_database(index);
  if (!db) return db.error();
  vault.connection = std::move(*db);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (auto snap = refresh_index(vault, true); !snap) return snap.error();
  }
  return {};
}

TEST(SharedIndex, ScansOfTwoProcessesWaitForEachOther) {
  test::TempDir tmp;
  for (int i = 0; i < 200; ++i) test::write_file(tmp / ("notes/n" + std::to_string(i) + ".md"), "some words #tag");
  const std::string index = tmp / "index.sqlite";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string failure = scan_repeatedly(tmp / "notes", index, 2);
    if (!failure.empty()) std::fprintf(stderr, "other process: %s\n", failure.c_str());
    ::_exit(failure.empty() ? 0 : 1);
  }
  EXPECT_EQ(scan_repeatedly(tmp / "notes", index, 2), "");
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's scan failed";
}

}  // namespace
}  // namespace qn
