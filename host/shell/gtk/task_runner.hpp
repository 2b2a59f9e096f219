#pragma once
#include <glib.h>

#include <chrono>

#include "common/task_runner.hpp"
#include "common/worker_pool.hpp"

namespace velumen::shell::gtk {

// Background work on threads that are never all taken (common/worker_pool); UI work as idle and
// timeout callbacks of the main loop.
class GlibTaskRunner final : public TaskRunner {
 public:
  // The one runner of the process. It is never destroyed: a thread stuck in a hung file system
  // may hand its answer to it at any time, even while the program ends.
  static GlibTaskRunner& for_process();

  void run_in_background(std::function<void()> task) override;
  void run_on_ui(std::function<void()> task) override;
  void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) override;

  // Waits at most `bound` for background work in flight (a save finishing); true when it did.
  bool finish_background(std::chrono::milliseconds bound);

 private:
  WorkerPool pool_;
};

}  // namespace velumen::shell::gtk
