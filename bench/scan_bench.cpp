// scan_bench DIR CONFIG_DIR: times the folder scan on DIR with a fresh index in
// CONFIG_DIR. First a scan into an empty index, then rescans of the unchanged folder;
// prints one "name value" figure a line for scripts/bench to read. Peak memory is the
// process's ru_maxrss right after the first scan, so it includes the small start-up
// footprint measured just before it.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/sha256.h"
#include "vault/index_db.h"
#include "vault/scan.h"
#include "vault/store.h"

namespace fs = std::filesystem;

namespace {

constexpr int rescan_runs = 5;

double peak_rss_mib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct Timed {
  qn::Result<qn::Snapshot> snapshot;
  double ms;
};

Timed timed_refresh(qn::Vault& vault) {
  const auto start = std::chrono::steady_clock::now();
  qn::Result<qn::Snapshot> snapshot = qn::refresh_index(vault, false);
  const auto stop = std::chrono::steady_clock::now();
  return {std::move(snapshot), std::chrono::duration<double, std::milli>(stop - start).count()};
}

std::uintmax_t size_or_zero(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scan_bench DIR CONFIG_DIR\n");
    return 2;
  }
  std::error_code ec;
  const fs::path root = fs::canonical(argv[1], ec);
  if (ec || !fs::is_directory(root)) {
    std::fprintf(stderr, "scan_bench: %s: %s\n", argv[1], ec ? ec.message().c_str() : "not a folder");
    return 1;
  }
  const fs::path config = argv[2];
  fs::create_directories(config, ec);
  if (ec) {
    std::fprintf(stderr, "scan_bench: %s: %s\n", argv[2], ec.message().c_str());
    return 1;
  }

  qn::Vault vault;
  vault.root = root.string();
  vault.daily_folders = {"Daily"};
  vault.data_dir = ".quillnest";

  // The index file is named as the program names it; an old one from an earlier run is
  // removed so that the first scan really starts empty.
  const fs::path index = config / (qn::sha256_hex(qn::root_text(vault)) + ".sqlite");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::remove(index.string() + suffix, ec);
    if (ec) {
      std::fprintf(stderr, "scan_bench: cannot remove the old index %s%s: %s\n", index.c_str(), suffix,
                   ec.message().c_str());
      return 1;
    }
  }
  qn::Result<qn::Database> db = qn::open_index_database(index.string());
  if (!db) {
    std::fprintf(stderr, "scan_bench: %s: %s\n", index.c_str(), db.error().c_str());
    return 1;
  }
  vault.connection = std::move(*db);

  const double rss_before = peak_rss_mib();
  Timed first = timed_refresh(vault);
  const double rss_first = peak_rss_mib();
  if (!first.snapshot) {
    std::fprintf(stderr, "scan_bench: first scan failed: %s\n", first.snapshot.error().c_str());
    return 1;
  }
  std::printf("root %s\n", first.snapshot->root.c_str());
  std::printf("docs %zu skipped %llu\n", first.snapshot->doc_json.size(),
              static_cast<unsigned long long>(first.snapshot->skipped));
  std::printf("first_scan_ms %.1f\n", first.ms);
  std::printf("rss_before_mib %.1f\n", rss_before);
  std::printf("first_scan_peak_rss_mib %.1f\n", rss_first);
  std::printf("index_bytes %ju\n", size_or_zero(index) + size_or_zero(index.string() + "-wal"));
  std::fflush(stdout);

  // Every rescan of the unchanged folder must answer what the first scan answered;
  // otherwise its time says nothing.
  bool same = true;
  std::vector<double> times;
  for (int run = 0; run <= rescan_runs; ++run) {
    Timed again = timed_refresh(vault);
    if (!again.snapshot) {
      std::fprintf(stderr, "scan_bench: rescan failed: %s\n", again.snapshot.error().c_str());
      return 1;
    }
    same = same && again.snapshot->doc_json == first.snapshot->doc_json && again.snapshot->skipped == first.snapshot->skipped;
    if (run == 0) {
      std::printf("rescan_ms %.1f\n", again.ms);
    } else {
      times.push_back(again.ms);
    }
  }
  std::sort(times.begin(), times.end());
  std::printf("rescan_median_ms %.1f\n", times[times.size() / 2]);
  std::printf("rescan_same_docs %d\n", same ? 1 : 0);
  if (!same) {
    std::fprintf(stderr, "scan_bench: a rescan of the unchanged folder answered different notes\n");
    return 1;
  }
  return 0;
}
