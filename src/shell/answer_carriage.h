// How a command's answer is carried to the page. A large answer goes as its frame (the
// JSON with its largest array emptied) and that array's elements in chunks that the page
// parses one at a time, so neither the event loop nor the page is blocked by one big
// step. A snapshot answer is also kept, by its elements' digests: the next one for the
// same page is carried as its difference to the kept one (which elements stayed, in
// which order, and the new elements' texts), and one that is identical is not carried
// at all. The page's side rebuilds exactly the value the JSON text denotes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// A JSON text split at its largest array: the array itself when the text is an array,
// else the largest array among the top-level members of the object.
struct JsonArrayParts {
  std::string frame;                // the text with that array written as []
  std::optional<std::string> key;   // the member's key as it is written (quoted); none: the top level
  std::vector<std::string_view> items;  // the array's elements, as written
};

// Nothing when the text is neither an array nor an object holding one, or is not JSON.
std::optional<JsonArrayParts> split_largest_array(std::string_view json);

// What goes to the page for one answer carried in parts.
struct Carriage {
  // {"number":N,"base":B,"same":S,"frame":F,"key":K,"ops":[...],"chunks":C}: N numbers a
  // kept answer (0: not kept), B the kept answer it builds on (0: none), S that it is
  // B's value itself; F the frame as JSON, K the array's key or null; each op is [start,
  // count] of B's elements or a count of new elements, in order; C chunks follow.
  std::string meta;
  // The new elements, in op order, as JSON arrays of about chunk_bytes each.
  std::vector<std::string> chunks;
};

inline constexpr std::size_t carried_answer_bytes = 256 * 1024;  // smaller answers go whole
inline constexpr std::size_t chunk_bytes = 512 * 1024;

// The last snapshot answer carried to the page, the base of the next one. Prepared on
// the answering thread; `send` runs under the lock, so that answers reach the page in
// the order in which their differences were taken.
class KeptAnswers {
 public:
  // Parts for `json` (a successful answer) when it is large or `keep` is set, else
  // nothing. `page` numbers the page load the call came from: a kept answer of another
  // load is no base.
  void carry(std::uint64_t page, bool keep, std::string json,
             const std::function<void(std::optional<Carriage>, std::string json)>& send);

  // The page could not rebuild an answer: the next one goes whole.
  void forget();

 private:
  // The kept answer is known by its frame and its elements' digests, not its text: the
  // next answer is told apart from it as surely, without holding a copy of a folder's
  // worth of notes in this process.
  struct Kept {
    std::uint64_t page = 0;
    std::uint64_t number = 0;
    std::string frame;
    std::optional<std::string> key;
    std::vector<std::string> digests;  // of the elements, in order
  };
  std::mutex mutex_;
  std::optional<Kept> kept_;
  std::uint64_t next_number_ = 0;
};

}  // namespace qn
