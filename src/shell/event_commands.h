// The shell's own commands the page may call: listening to and unlistening from events,
// and emitting one. Every other built-in is refused. Shared by the desktop shell and the
// headless harness, so that both answer the page alike.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke.h"

namespace qn {

// The page's listeners, by event name. Main thread only.
class EventListeners {
 public:
  void add(const std::string& event, std::uint64_t handler) { by_event_[event].insert(handler); }
  void remove(const std::string& event, std::uint64_t handler);
  std::vector<std::uint64_t> of(std::string_view event) const;
  // A new page starts with none: a reloaded page numbers its handlers from 1 again.
  void clear() { by_event_.clear(); }

 private:
  std::map<std::string, std::set<std::uint64_t>, std::less<>> by_event_;
};

// Answers a page call of a shell command ("plugin:..."), or nothing for the program's
// own commands. `emit` sends an event (name, JSON payload) to the page's listeners.
std::optional<Answer> event_command(std::string_view name, std::string_view args_json, EventListeners& listeners,
                                    const std::function<void(const std::string&, const std::string&)>& emit);

}  // namespace qn
