// A fresh folder under the system's temporary folder, removed with everything in it
// when the test ends. Its path is canonical, as the vault keeps its roots.
#pragma once

#include <string>
#include <string_view>

namespace qn::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string operator/(std::string_view rel) const;

 private:
  std::string path_;
};

// Writes `bytes` to `path`, creating missing parent folders.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);

}  // namespace qn::test
