// Swaps two entries back and forth (an atomic exchange) on a thread of its own while it
// lives: what the race tests run reads and writes against, one of the two being a
// symbolic link to something outside the notes folder.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>

namespace qn::test {

class Swapper {
 public:
  Swapper(std::string a, std::string b)
      : a_(std::move(a)), b_(std::move(b)), thread_([this] {
          while (!done_) ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
        }) {}
  ~Swapper() {
    done_ = true;
    thread_.join();
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

 private:
  std::string a_, b_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// How many of `tries` calls of `read` answer true (the outside text) while `a` and `b`
// are swapped back and forth.
template <class Read>
int answers_while_swapping(const std::string& a, const std::string& b, int tries, Read&& read) {
  Swapper swapper(a, b);
  int outside = 0;
  for (int i = 0; i < tries; ++i) outside += read() ? 1 : 0;
  return outside;
}

}  // namespace qn::test
