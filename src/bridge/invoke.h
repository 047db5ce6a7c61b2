// One call from the page: the command name, its arguments and the channel that answers
// it, exactly once, from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qn {

struct Answer {
  bool ok;
  std::string json;  // the answer, or the failure value (a JSON string, or null)
};

class ReplyChannel {
 public:
  explicit ReplyChannel(std::function<void(Answer)> send) : send_(std::move(send)) {}

  // The first answer goes to the page; any later one is dropped.
  void resolve(Answer answer) {
    if (answered_.exchange(true)) return;
    send_(std::move(answer));
  }
  bool answered() const { return answered_.load(); }

 private:
  std::function<void(Answer)> send_;
  std::atomic<bool> answered_{false};
};

struct Invoke {
  std::string name;
  std::optional<std::string> args_json;  // nothing: the call carried a raw byte payload
  std::shared_ptr<ReplyChannel> reply;
};

inline void resolve_invoke(ReplyChannel& reply, Answer answer) { reply.resolve(std::move(answer)); }

}  // namespace qn
