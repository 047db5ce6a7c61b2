/*
 * Holds one process-wide hook in a mutex-guarded slot and runs it on an internal error. The
 * terminate handler passes it the text of the current exception.
 */
#include "core/panic_hook.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace qn {
namespace {

void default_hook(const PanicInfo& info) {
  if (info.message.empty()) std::fprintf(stderr, "Quillnest: internal error\n");
  else std::fprintf(stderr, "Quillnest: internal error: %s\n", info.message.c_str());
  std::fflush(stderr);
}

std::mutex& hook_mutex() {
  // Built on first use, so it is ready even for a call made during static initialisation.
  static std::mutex m;
  return m;
}

PanicHook& hook_slot() {
  static PanicHook hook = default_hook;
  return hook;
}

}  // namespace

PanicHook take_panic_hook() {
  std::lock_guard lock(hook_mutex());
  PanicHook taken = std::move(hook_slot());
  // A moved-from std::function has an unspecified state, so the slot is refilled under the same
  // lock.
  hook_slot() = default_hook;
  return taken ? taken : PanicHook(default_hook);
}

void set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex());
  hook_slot() = std::move(hook);
}

void run_panic_hook(const PanicInfo& info) {
  // Copied out so that a panic inside the hook cannot dead-lock on the mutex.
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = hook_slot();
  }
  if (hook) hook(info);
}

std::string current_exception_text() {
  auto error = std::current_exception();
  if (!error) return {};
  try {
    // Rethrowing lets the catch clauses sort by type; anything not derived from std::exception
    // gives empty text.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

void install_terminate_handler() {
  std::set_terminate([] {
    run_panic_hook(PanicInfo{current_exception_text()});
    // A terminate handler must not return.
    std::abort();
  });
}

}  // namespace qn
