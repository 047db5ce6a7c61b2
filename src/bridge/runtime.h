// The async runtime of command tasks: a pool of worker threads for tasks, a pool of
// blocking threads for long jobs (scans, dialogs, focus-log files) and a small pool for
// network requests. A task hands its
// job over with a continuation, so its worker thread is free while the job runs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/heap.h"
#include "core/result.h"
#include "platform/shell.h"

namespace qn {

class ThreadPool {
 public:
  explicit ThreadPool(std::size_t threads);
  ~ThreadPool();  // runs what is queued, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(std::function<void()> work);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The runtime's description of a job or task that ended by an exception:
// "task N panicked with message \"...\"" (or "task N panicked" without a message).
ShellError panic_error(std::uint64_t task_number, std::exception_ptr error);

// Runs the process-wide panic hook for the exception being handled (catch sites only).
void note_panic();

class Runtime {
 public:
  Runtime(std::size_t workers, std::size_t blocking);

  // Runs `task` on a worker thread; returns at once. An exception leaving the task is
  // handed to `on_panic` with the runtime's description of it.
  void spawn_command_task(std::function<void()> task, std::function<void(const ShellError&)> on_panic);

  // Runs `job` on a blocking thread and hands its result, or the job failure, to `done`
  // on that thread.
  template <class T>
  void run_blocking_job(std::function<T()> job, std::function<void(std::expected<T, ShellError>)> done) {
    run_job(blocking_, std::move(job), std::move(done));
  }

  // The same on a small pool of its own for network requests: a peer that does not
  // answer holds neither a command worker nor a blocking thread that notes commands need.
  template <class T>
  void run_network_job(std::function<T()> job, std::function<void(std::expected<T, ShellError>)> done) {
    run_job(network_, std::move(job), std::move(done));
  }

 private:
  template <class T>
  void run_job(ThreadPool& pool, std::function<T()> job, std::function<void(std::expected<T, ShellError>)> done) {
    std::uint64_t number = next_task_number();
    pool.submit([job = std::move(job), done = std::move(done), number]() mutable {
      std::expected<T, ShellError> result = std::unexpected(ShellError{});
      try {
        result = job();
      } catch (...) {
        note_panic();
        result = std::unexpected(panic_error(number, std::current_exception()));
      }
      done(std::move(result));
      // Jobs are the large work (scans, logs, installs): what they freed goes back.
      release_free_heap();
    });
  }

  std::uint64_t next_task_number();
  std::mutex counter_mutex_;
  std::uint64_t counter_ = 0;
  // Declared last: their threads stop before the rest goes away; the workers stop
  // first, since a task still running may hand a job to the other pools.
  ThreadPool network_;
  ThreadPool blocking_;
  ThreadPool workers_;
};

}  // namespace qn
