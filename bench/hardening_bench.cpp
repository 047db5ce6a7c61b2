// hardening_bench: figures of the inputs that used to be costly. Lines "NAME VALUE".
//
//   hardening_bench search CORPUS CONFIG_DIR BYTES KIND
//     A search for a query of BYTES bytes on the corpus (its index in CONFIG_DIR is
//     brought up to date first): KIND "text" takes the query from the corpus's own text,
//     KIND "x" saves a note of 100,000 "x" first and searches for "x" repeated. Prints
//     the search's time, the growth of the peak resident size while it ran, and the
//     wait of a `read` issued 50 ms after the search began (both take the Store lock).
//   hardening_bench parse BYTES
//     Parses a request line of BYTES bytes whose last string ends in a byte that is no
//     UTF-8, as the harness reads its input; prints the time and the message's start.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/json_read.h"
#include "core/sha256.h"
#include "vault/note_reads.h"
#include "vault/note_writes.h"
#include "vault/scan.h"
#include "vault/store.h"

namespace {

using namespace qn;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in KiB.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return -1;
}

int search(const std::string& corpus, const std::string& config, std::size_t bytes, const std::string& kind) {
  std::string root = std::filesystem::canonical(corpus).string();
  std::filesystem::create_directories(config);
  Store store(config);
  {
    Vault vault;
    vault.root = root;
    vault.daily_folders = {"Daily"};
    vault.data_dir = ".quillnest";
    auto db = open_index_database(config + "/" + sha256_hex(root) + ".sqlite");
    if (!db) {
      std::fprintf(stderr, "%s\n", db.error().c_str());
      return 1;
    }
    vault.connection = std::move(*db);
    **store.vault.lock() = std::move(vault);
  }
  auto snapshot = take_snapshot(store, root, false);
  if (!snapshot) {
    std::fprintf(stderr, "scan: %s\n", snapshot.error().c_str());
    return 1;
  }
  // A snapshot answers its docs as JSON; the bench wants their paths.
  auto docs = read_snapshot_docs(*snapshot);
  if (!docs || docs->empty()) {
    std::fprintf(stderr, "scan: %s\n", docs ? "no notes" : docs.error().c_str());
    return 1;
  }
  const std::string read_path = docs->back().path;

  std::string query;
  if (kind == "x") {
    std::filesystem::create_directories(root + "/Bench");
    std::filesystem::remove(root + "/Bench/xs.md");
    if (auto doc = save_note(store, root, "Bench/xs.md", std::string(100000, 'x'), ""); !doc) {
      std::fprintf(stderr, "save: %s\n", doc.error().c_str());
      return 1;
    }
    query.assign(bytes, 'x');
  } else {
    for (const auto& doc : *docs) {
      if (query.size() >= bytes) break;
      auto note = read_note(store, root, doc.path);
      if (note) query += note->text;
    }
    // Whole characters only.
    query.resize(bytes);
    while (!query.empty() && (static_cast<unsigned char>(query.back()) & 0xc0) == 0x80) query.pop_back();
    if (!query.empty() && static_cast<unsigned char>(query.back()) >= 0xc0) query.pop_back();
  }

  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again from here
  long rss_before = status_kib("VmRSS:");
  std::size_t hits = 0;
  std::string error;
  double search_ms = 0;
  auto started = Clock::now();
  std::thread searching([&] {
    auto found = search_notes(store, root, query);
    search_ms = ms_since(started);
    if (found) hits = found->size();
    else error = found.error();
  });
  std::this_thread::sleep_until(started + std::chrono::milliseconds(50));
  auto read_started = Clock::now();
  auto note = read_note(store, root, read_path);
  double read_wait_ms = ms_since(read_started);
  searching.join();
  long peak = status_kib("VmHWM:");

  std::printf("query_bytes %zu\nquery_kind %s\nsearch_ms %.1f\nsearch_hits %zu\n", query.size(), kind.c_str(),
              search_ms, hits);
  std::printf("search_peak_growth_mib %.1f\nread_during_search_wait_ms %.1f\n", (peak - rss_before) / 1024.0,
              read_wait_ms);
  if (!error.empty()) std::printf("search_error %s\n", error.c_str());
  if (!note) std::printf("read_error %s\n", note.error().c_str());
  if (kind == "x") {
    std::filesystem::remove_all(root + "/Bench");
    (void)take_snapshot(store, root, false);
  }
  return 0;
}

int parse(std::size_t bytes) {
  std::string line = "{\"id\":1,\"cmd\":\"x\",\"args\":\"";
  line.append(bytes > line.size() + 3 ? bytes - line.size() - 3 : 0, 'a');
  line += "\xFF\"}";
  auto started = Clock::now();
  auto parsed = JsonDocument::parse(line);
  double ms = ms_since(started);
  std::printf("line_bytes %zu\nparse_ms %.1f\nparse_error %s\n", line.size(), ms,
              parsed ? "(none)" : parsed.error().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "search" && argc == 6) return search(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), argv[5]);
  if (mode == "parse" && argc == 3) return parse(std::strtoull(argv[2], nullptr, 10));
  std::fprintf(stderr,
               "usage: hardening_bench search CORPUS CONFIG_DIR BYTES text|x\n"
               "       hardening_bench parse BYTES\n");
  return 2;
}
