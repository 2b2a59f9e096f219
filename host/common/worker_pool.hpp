#pragma once
// Background threads that never run out: a task starts at once on an idle thread, or on a new one
// when every thread is busy. A thread stuck in a hung file system then holds only itself; with a
// fixed number of threads a few stuck ones would hold every later task behind them.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace velumen {

class WorkerPool {
 public:
  // A thread that finds no work for `idle_limit` ends.
  explicit WorkerPool(std::chrono::milliseconds idle_limit = std::chrono::seconds(10));
  // Does not wait: threads still running finish their tasks (and what is queued) on their own.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on a worker thread. When no new thread can be made the task waits for a busy one.
  // A task must not throw; if it does, the failure is dropped.
  void post(std::function<void()> task);

  // Waits at most `bound` until nothing is queued or running; true when that came.
  bool wait_idle(std::chrono::milliseconds bound);

  // Threads alive now, idle ones included.
  std::size_t threads() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velumen
