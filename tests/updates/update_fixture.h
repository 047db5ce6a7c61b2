// Signing as the release process does: a minisign key pair made for the test run with
// the minisign command-line tool, and signatures of files in the feed's Base64 form.
#pragma once

#include <string>
#include <string_view>

namespace qn::test {

struct SigningKey {
  std::string public_file;
  std::string secret_file;
  std::string public_key;  // the Base64 text of the public-key file, as builds embed it
};

// A key pair under a temporary folder of the run; `which` tells independent pairs apart.
const SigningKey& signing_key(int which = 0);

// The Base64 text of the minisign signature file of `file` (legacy: the old format over
// the raw data).
std::string sign_file(const SigningKey& key, const std::string& file, bool legacy = false);

std::string base64(std::string_view bytes);

// The failure text of a result, "(ok)" when it succeeded.
template <class R>
std::string error_of(const R& result) {
  return result ? std::string("(ok)") : std::string(result.error());
}

// Runs a shell command; fails the test when it does not exit with 0.
void run_command(const std::string& command);

}  // namespace qn::test
