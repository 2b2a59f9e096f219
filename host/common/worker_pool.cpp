#include "common/worker_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace velumen {

// Shared with the threads, so that a thread still stuck when the pool goes keeps what it uses.
struct WorkerPool::State {
  std::chrono::milliseconds idle_limit;
  mutable std::mutex mutex;
  std::condition_variable work_came;
  std::condition_variable all_done;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;     // threads waiting for work
  std::size_t running = 0;  // tasks being run
  bool closing = false;

  static void work(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
      if (!state->queue.empty()) {
        std::function<void()> task = std::move(state->queue.front());
        state->queue.pop_front();
        ++state->running;
        lock.unlock();
        try {
          task();
        } catch (...) {  // nothing to tell: the task had its own way to answer
        }
        task = nullptr;  // what it holds goes before the pool counts it as done
        lock.lock();
        --state->running;
        if (state->running == 0 && state->queue.empty()) state->all_done.notify_all();
        continue;
      }
      if (state->closing) break;
      ++state->idle;
      const bool woken = state->work_came.wait_for(lock, state->idle_limit,
                                                   [&] { return !state->queue.empty() || state->closing; });
      --state->idle;
      if (!woken) break;
    }
    --state->threads;
  }
};

WorkerPool::WorkerPool(std::chrono::milliseconds idle_limit) : state_(std::make_shared<State>()) {
  state_->idle_limit = idle_limit;
}

WorkerPool::~WorkerPool() {
  std::lock_guard lock(state_->mutex);
  state_->closing = true;
  state_->work_came.notify_all();
}

void WorkerPool::post(std::function<void()> task) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(task));
  // Each idle thread takes one queued task; a task beyond them gets a thread of its own.
  if (state_->idle >= state_->queue.size()) {
    state_->work_came.notify_one();
    return;
  }
  try {
    std::thread(State::work, state_).detach();
    ++state_->threads;
  } catch (const std::system_error&) {
    // No thread to be had now: the task runs when a busy thread comes free.
  }
}

bool WorkerPool::wait_idle(std::chrono::milliseconds bound) {
  std::unique_lock lock(state_->mutex);
  return state_->all_done.wait_for(lock, bound, [&] { return state_->queue.empty() && state_->running == 0; });
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

}  // namespace velumen
