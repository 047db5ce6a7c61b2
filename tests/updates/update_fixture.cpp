/*
 * Drives the minisign command-line tool through the shell and returns the files it writes as
 * Base64 text. Key pairs are cached by number in a folder that lasts as long as the process, so
 * sign_file can use their secret files later.
 */
#include "update_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "support/temp_dir.h"
#include "updates/base64.h"

namespace qn::test {

void run_command(const std::string& command) {
  int status = std::system(command.c_str());
  // A failed ASSERT returns from this function only; the caller carries on.
  ASSERT_EQ(status, 0) << command;
}

std::string base64(std::string_view bytes) { return encode_base64(bytes); }

const SigningKey& signing_key(int which) {
  static TempDir dir;
  static std::map<int, SigningKey> keys;
  if (auto it = keys.find(which); it != keys.end()) return it->second;
  SigningKey key;
  key.public_file = dir / ("key" + std::to_string(which) + ".pub");
  key.secret_file = dir / ("key" + std::to_string(which) + ".key");
  // -W makes a key without a password, so no prompt holds up the run.
  run_command("minisign -G -W -f -p '" + key.public_file + "' -s '" + key.secret_file + "' >/dev/null");
  key.public_key = base64(read_file(key.public_file));
  return keys[which] = key;
}

std::string sign_file(const SigningKey& key, const std::string& file, bool legacy) {
  std::string sig = file + ".minisig";
  // An earlier signature of the same file must not be read back as the new one.
  std::filesystem::remove(sig);
  run_command("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + key.secret_file + "' -m '" + file +
              "' -x '" + sig + "' -t 'Quillnest test' >/dev/null");
  return base64(read_file(sig));
}

}  // namespace qn::test
