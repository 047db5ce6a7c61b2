// A mutation loop over the JSON reader and the record readers, built with the address
// and undefined-behaviour sanitizers (libFuzzer's clang cannot build this code base's
// std::expected). Inputs start from valid records and request lines and are mutated
// at random: bits flipped, bytes inserted, removed, repeated, spliced from another
// seed, awkward bytes and tokens dropped in. For each input it checks what must hold
// whatever the bytes:
//   - the reader answers (no crash, no sanitizer report), and a failure names its line
//     and column;
//   - a text that parses writes back to JSON that parses to the same JSON;
//   - a record that reads writes back to a text that reads as the same record;
//   - the UTF-8 helpers agree with each other.
// Usage: readers_fuzz SECONDS [SEED]. Ends with status 1 at the first broken rule,
// printing the input as hexadecimal.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.h"
#include "core/utf8.h"
#include "vault/doc.h"
#include "vault/focus_log.h"

namespace {

using namespace qn;

const std::vector<std::string> seeds = {
    R"({"path":"Daily/2024-05-01.md","rev":"ab","modified":1714550400000,"tags":["a","b/c"],"links":["X"],"excerpt":"é 咖啡 \"q\" \\ \n","daily":"# 2024-05-01\n- 09:00:00 hi"})",
    R"(["Notes/a.md","r",-5,[],["L"],"x",null])",
    R"({"uid":"s/1","session":"s","day":"2024-05-01","item":"i","title":"T","tags":["t"],"start":1,"end":2})",
    R"(["u","s","2024-02-29","i","",[],0,97200000])",
    R"({"id":1,"cmd":"save","args":{"root":"/r","path":"a.md","body":"\ud83d\ude00 x","rev":""}})",
    R"({"dailyFolder":"Journal","dailyHistory":["Daily","Log"],"tags":{"a":{"color":"red"}}})",
    R"([1.5e300,-0,0.25,18446744073709551615,-9223372036854775808,true,false,null,"\u0000\t"])",
    "{\n  \"a\" : [ 1 , { \"b\" : \"\xE6\x97\xA5\" } ] ,\r\n  \"a\" : 2\n}",
};

const std::vector<std::string> tokens = {"\"", "\\", "\\u", "\\ud800", "\\udc00", "{", "}", "[", "]", ",", ":",
                                         "null", "-", "1e", "0.", "\xFF", "\xC3", "\xE6\x97", "\xF0\x9F\x98",
                                         "\xED\xA0\x80", "\n", "\x01", std::string(1, '\0'), "[[[[[[[[", "\"daily\":"};

std::string mutate(std::mt19937_64& rng, std::string s) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  int steps = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < steps; ++i) {
    std::size_t at = pick(s.size() + 1);
    switch (rng() % 7) {
      case 0:
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1: s.insert(at, 1, static_cast<char>(rng())); break;
      case 2:
        if (!s.empty()) s.erase(pick(s.size()), 1 + pick(8));
        break;
      case 3: s.insert(at, tokens[pick(tokens.size())]); break;
      case 4: {  // repeat a piece
        std::size_t from = pick(s.size()), len = pick(32);
        s.insert(at, s.substr(from, len));
        break;
      }
      case 5: {  // splice another seed's piece
        const std::string& other = seeds[pick(seeds.size())];
        std::size_t from = pick(other.size());
        s.insert(at, other.substr(from, pick(other.size() - from + 1)));
        break;
      }
      default:
        if (!s.empty()) s.resize(pick(s.size()));
        break;
    }
  }
  return s;
}

[[noreturn]] void broken(std::string_view rule, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "broken: %.*s\ndetail: %.*s\ninput (%zu bytes):", static_cast<int>(rule.size()), rule.data(),
               static_cast<int>(detail.size()), detail.data(), input.size());
  for (unsigned char c : input) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, "\n");
  std::exit(1);
}

void check_json(std::string_view input) {
  auto doc = JsonDocument::parse(input);
  if (!doc) {
    if (doc.error().find(" at line ") == std::string::npos) broken("a JSON fault names its place", input, doc.error());
    return;
  }
  std::string written = to_json(doc->root());
  auto again = JsonDocument::parse(written);
  if (!again) broken("written JSON parses", input, again.error());
  if (to_json(again->root()) != written) broken("written JSON reads back the same", input, written);
}

void check_records(std::string_view input) {
  if (auto doc = read_doc_json(input)) {
    std::string written = write_doc_json(*doc);
    auto again = read_doc_json(written);
    if (!again || *again != *doc) broken("a Doc reads back as itself", input, written);
  } else if (doc.error().empty()) {
    broken("a Doc fault has a message", input, "");
  }
  if (auto interval = read_interval_json(input)) {
    std::string written = write_interval_json(*interval);
    auto again = read_interval_json(written);
    if (!again || *again != *interval) broken("an Interval reads back as itself", input, written);
  }
}

void check_utf8(std::string_view input) {
  std::size_t good = valid_utf8_length(input);
  if (good > input.size() || is_valid_utf8(input) != (good == input.size()))
    broken("valid_utf8_length agrees with is_valid_utf8", input, std::to_string(good));
  if (!is_valid_utf8(input.substr(0, good))) broken("the valid prefix is valid", input, std::to_string(good));
  if (!is_valid_utf8(lossy_utf8(input))) broken("lossy text is valid", input, "");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device{}();
  std::mt19937_64 rng(seed);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::string> pool = seeds;
  std::size_t runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 256; ++i, ++runs) {
      std::string input = mutate(rng, pool[rng() % pool.size()]);
      check_json(input);
      check_records(input);
      check_utf8(input);
      // Inputs that still parse make the next mutations go deeper.
      if (pool.size() < 4096 && JsonDocument::parse(input)) pool.push_back(std::move(input));
    }
  }
  std::printf("readers_fuzz: %zu inputs in %.0f s, seed %llu, no rule broken\n", runs, seconds,
              static_cast<unsigned long long>(seed));
  return 0;
}
