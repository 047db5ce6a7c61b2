#include "core/random_name.h"

#include <random>

namespace qn {

std::string random_alphanumeric(std::size_t length) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string out(length, 'a');
  for (auto& c : out) c = alphabet[pick(engine)];
  return out;
}

}  // namespace qn
