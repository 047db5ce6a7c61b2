/*
 * Makes random text, with a Mersenne Twister for names and OpenSSL's generator for secrets.
 */
#include "core/random_name.h"

#include <openssl/rand.h>
#include <random>
#include <cstdlib>
#include <vector>

namespace qn {

std::string random_alphanumeric(std::size_t length) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Each thread seeds its own engine on first use, so no lock is needed.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // sizeof counts the terminating null: 63 - 2 = 61 is the last valid index.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string out(length, 'a');
  for (auto& c : out) c = alphabet[pick(engine)];
  return out;
}

std::string random_secret_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  // Without the system's random source there is no secret to be had.
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) std::abort();
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out += digits[b >> 4];
    out += digits[b & 0xf];
  }
  return out;
}

}  // namespace qn
