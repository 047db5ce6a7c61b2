/*
 * Turns minisign key and signature texts into fixed-size records and checks data against them with
 * OpenSSL. The two parsers test form alone: line count, comment prefixes, Base64, byte counts and
 * algorithm letters. verify_minisign then takes both records and decides, first on the prehashed
 * form and key id, next on the signature over the data's digest, last on the global one. No state
 * is kept between calls.
 */
#include "updates/minisign.h"

#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <vector>

#include "core/text_lines.h"
#include "updates/base64.h"

namespace qn {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Copies exactly N bytes and checks nothing, so `from` must hold at least N; the parsers compare
// the decoded sizes before they call it.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view from) {
  std::memcpy(out.data(), from.data(), N);
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* sig, const void* msg,
                    std::size_t len) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  // No digest is named because Ed25519 does its own hashing and takes the whole message in one
  // call.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // The comparison with 1 matters: OpenSSL may answer a negative number on an error, which would
  // convert to true.
  return EVP_DigestVerify(ctx.get(), sig, 64, static_cast<const unsigned char*>(msg), len) == 1;
}

bool blake2b512(std::string_view data, unsigned char out[64]) {
  unsigned int len = 0;
  return EVP_Digest(data.data(), data.size(), out, &len, EVP_blake2b512(), nullptr) == 1 && len == 64;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return fail("not a minisign public key");
  auto bytes = decode_base64(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed") return fail("not a minisign public key");
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return fail("not a minisign signature");
  auto sig = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // The same 10-byte head stands before a 64-byte signature, 74 in all; the global signature has
  // no head.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return fail("not a minisign signature");
  std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail("not a minisign signature");
  MinisignSignature out;
  out.prehashed = algorithm == "ED";
  copy_bytes(out.key_id, std::string_view(*sig).substr(2, 8));
  copy_bytes(out.signature, std::string_view(*sig).substr(10, 64));
  // The prefix is cut off because the global signature covers the comment's text without it.
  out.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  copy_bytes(out.global_signature, *global);
  return out;
}

bool verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data) {
  if (!signature.prehashed || signature.key_id != key.key_id) return false;
  unsigned char digest[64];
  if (!blake2b512(data, digest)) return false;
  if (!ed25519_verify(key.key, signature.signature.data(), digest, sizeof digest)) return false;
  // The global signature covers the signature and the trusted comment together.
  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), 64);
  signed_comment += signature.trusted_comment;
  return ed25519_verify(key.key, signature.global_signature.data(), signed_comment.data(), signed_comment.size());
}

}  // namespace qn
