/*
 * Hashes the bytes in one OpenSSL call and writes each digest byte as two digits, high half first:
 * 0xa5 becomes "a5", so 32 bytes give 64 characters.
 */
#include "core/sha256.h"

#include <openssl/evp.h>

namespace qn {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(length * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    out[2 * i] = digits[digest[i] >> 4];
    out[2 * i + 1] = digits[digest[i] & 0xf];
  }
  return out;
}

}  // namespace qn
