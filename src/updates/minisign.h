// minisign public keys and signatures, and verifying data against them (Ed25519 over
// the BLAKE2b-512 of the data; the legacy form signed over the raw data is refused).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qn {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"; "Ed" is the legacy form
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file: an untrusted-comment line and the key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// The text of a signature file: untrusted comment, signature, trusted comment, global
// signature.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Whether `data` verifies: same key, prehashed, both signatures valid.
bool verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data);

}  // namespace qn
