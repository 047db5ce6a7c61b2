// vault_bench CORPUS CONFIG_DIR: searches and saves on an open notes folder. The index in
// CONFIG_DIR is brought up to date first (a full scan when it is new). Prints
// machine-readable lines "NAME VALUE" with medians in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/sha256.h"
#include "vault/note_reads.h"
#include "vault/note_writes.h"
#include "vault/scan.h"
#include "vault/store.h"

namespace {

using namespace qn;
using Clock = std::chrono::steady_clock;

template <class F>
double median_ms(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The reference save: the same bytes written, flushed and renamed into place by hand.
void bare_save(const std::string& dir, const std::string& bytes) {
  std::string tmp = dir + "/.bare-tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
    std::perror("bare save");
  ::close(fd);
  if (::rename(tmp.c_str(), (dir + "/bare.md").c_str()) != 0) std::perror("bare rename");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vault_bench CORPUS CONFIG_DIR\n");
    return 2;
  }
  std::string root = std::filesystem::canonical(argv[1]).string();
  std::filesystem::create_directories(argv[2]);
  Store store(argv[2]);
  {
    Vault vault;
    vault.root = root;
    vault.daily_folders = {"Daily"};
    vault.data_dir = ".quillnest";
    auto db = open_index_database(std::string(argv[2]) + "/" + sha256_hex(root) + ".sqlite");
    if (!db) {
      std::fprintf(stderr, "%s\n", db.error().c_str());
      return 1;
    }
    vault.connection = std::move(*db);
    **store.vault.lock() = std::move(vault);
  }
  auto snapshot = take_snapshot(store, root, false);
  if (!snapshot) {
    std::fprintf(stderr, "%s\n", snapshot.error().c_str());
    return 1;
  }

  struct Query {
    const char* name;
    const char* text;
  } queries[] = {{"rare", "zephyr quartz lantern"}, {"common", "meeting notes"}, {"short", "筆記"}};
  for (const auto& q : queries) {
    std::size_t hits = 0;
    double ms = median_ms(q.name == std::string("short") ? 5 : 15, [&] {
      auto found = search_notes(store, root, q.text);
      hits = found ? found->size() : 0;
    });
    std::printf("search_%s_ms %.3f\nsearch_%s_hits %zu\n", q.name, ms, q.name, hits);
  }

  // A 10 kB note saved again and again under its current revision.
  std::string bytes;
  while (bytes.size() < 10'000) bytes += "- 09:30:00 a line of a note that is saved again #bench [[Other]]\n";
  std::string dir = root + "/Bench";
  std::filesystem::create_directories(dir);
  std::filesystem::remove(dir + "/save.md");
  std::string rev;
  int flip = 0;
  double save_ms = median_ms(21, [&] {
    std::string body = bytes + (flip++ % 2 ? "x\n" : "y\n");
    auto doc = save_note(store, root, "Bench/save.md", body, rev);
    if (!doc) std::fprintf(stderr, "save: %s\n", doc.error().c_str());
    else rev = doc->rev;
  });
  double bare_ms = median_ms(21, [&] { bare_save(dir, bytes + (flip++ % 2 ? "x\n" : "y\n")); });
  std::printf("save_ms %.3f\nbare_save_ms %.3f\n", save_ms, bare_ms);
  std::filesystem::remove_all(dir);
  // Leave the index as the corpus is: without the bench note.
  (void)take_snapshot(store, root, false);
  return 0;
}
