/*
 * A fixed set of threads takes closures from a mutex-guarded queue, oldest first, and runs them
 * outside the lock. The runtime numbers each command task before queuing it on the worker pool,
 * wrapped so that an escaping exception runs the panic hook and then reaches the task's callback
 * as a ShellError.
 */
#include "bridge/runtime.h"

#include <exception>

#include "core/os_error.h"
#include "core/panic_hook.h"

namespace qn {

ThreadPool::ThreadPool(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a worker cannot miss the change between testing its condition and
    // going to sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void ThreadPool::run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue here means the pool is stopping; until then queued work is still taken.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // The mutex is free by now, so work may itself call submit without deadlock.
    work();
  }
}

ShellError panic_error(std::uint64_t task_number, std::exception_ptr error) {
  std::string prefix = "task " + std::to_string(task_number) + " panicked";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ShellError{prefix + " with message " + quoted_text(e.what())};
  } catch (...) {
    return ShellError{prefix};
  }
}

void note_panic() { run_panic_hook(PanicInfo{current_exception_text()}); }

namespace {
// Two update checks at once are already more than the page asks for.
constexpr std::size_t network_threads = 2;
}  // namespace

Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : network_(network_threads), blocking_(blocking), workers_(workers) {}

std::uint64_t Runtime::next_task_number() {
  std::lock_guard lock(counter_mutex_);
  // The first number handed out is 1.
  return ++counter_;
}

void Runtime::spawn_command_task(std::function<void()> task, std::function<void(const ShellError&)> on_panic) {
  std::uint64_t number = next_task_number();
  workers_.submit([task = std::move(task), on_panic = std::move(on_panic), number] {
    try {
      task();
    } catch (...) {
      note_panic();
      on_panic(panic_error(number, std::current_exception()));
    }
  });
}

}  // namespace qn
