/*
 * Turns a "plugin:" command and its JSON arguments into a change of the listener table or a call
 * of `emit`, and answers with JSON text. A name without that prefix yields nullopt, so the caller
 * can handle it. The arguments are parsed once and read through lookups that give nothing for a
 * missing or wrongly typed member, so malformed JSON is handled like absent fields.
 */
#include "shell/event_commands.h"

#include <fmt/format.h>

#include "core/json_read.h"
#include "core/json_write.h"

namespace qn {
namespace {

std::string json_text(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

}  // namespace

void EventListeners::remove(const std::string& event, std::uint64_t handler) {
  // An emptied set stays in the map; `of` then returns an empty list, as for an unknown event.
  if (auto it = by_event_.find(event); it != by_event_.end()) it->second.erase(handler);
}

std::vector<std::uint64_t> EventListeners::of(std::string_view event) const {
  auto it = by_event_.find(event);
  if (it == by_event_.end()) return {};
  // A copy, in ascending order, so later changes to the table don't disturb a caller walking it.
  return {it->second.begin(), it->second.end()};
}

std::optional<Answer> event_command(std::string_view name, std::string_view args_json, EventListeners& listeners,
                                    const std::function<void(const std::string&, const std::string&)>& emit) {
  if (!name.starts_with("plugin:")) return std::nullopt;
  auto parsed = JsonDocument::parse(args_json);
  // The pointer returned points into `parsed`, so it must not outlive this call.
  auto member = [&](std::string_view key) -> const JsonValue* {
    if (!parsed || parsed->root().kind != JsonValue::Kind::object) return nullptr;
    for (const auto& m : parsed->root().members)
      if (m.key == key) return &m.value;
    return nullptr;
  };
  auto text_member = [&](std::string_view key) -> std::optional<std::string> {
    const JsonValue* v = member(key);
    if (!v || v->kind != JsonValue::Kind::string) return std::nullopt;
    return v->string;
  };
  auto number_member = [&](std::string_view key) -> std::optional<std::uint64_t> {
    const JsonValue* v = member(key);
    if (!v || v->kind != JsonValue::Kind::unsigned_integer) return std::nullopt;
    return v->unsigned_integer;
  };
  Answer bad_args{false, json_text(fmt::format("invalid args for command {}", name))};

  if (name == "plugin:event|listen") {
    auto event = text_member("event");
    auto handler = number_member("handler");
    if (!event || !handler) return bad_args;
    listeners.add(*event, *handler);
    // The handler number doubles as the event id: listening with handler 7 answers "7", which
    // unlisten takes back as `eventId`.
    return Answer{true, std::to_string(*handler)};
  }
  if (name == "plugin:event|unlisten") {
    auto event = text_member("event");
    auto handler = number_member("eventId");
    if (!event || !handler) return bad_args;
    listeners.remove(*event, *handler);
    return Answer{true, "null"};
  }
  if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
    auto event = text_member("event");
    if (!event) return bad_args;
    if (name == "plugin:event|emit_to") {
      // The one window is "main"; an event for another target reaches nobody.
      auto target = text_member("target");
      // A missing or non-string target passes on and is emitted like a plain emit.
      if (target && *target != "main") return Answer{true, "null"};
    }
    const JsonValue* payload = member("payload");
    emit(*event, payload ? to_json(*payload) : "null");
    return Answer{true, "null"};
  }
  return Answer{false, json_text(fmt::format("Command {} not allowed by ACL", name))};
}

}  // namespace qn
