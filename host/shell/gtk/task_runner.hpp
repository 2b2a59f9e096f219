#pragma once
#include <glib.h>

#include "common/task_runner.hpp"

namespace velumen::shell::gtk {

// Background work on a small GLib thread pool; UI work as idle callbacks of the main loop.
class GlibTaskRunner final : public TaskRunner {
 public:
  GlibTaskRunner();
  ~GlibTaskRunner() override;  // waits for queued work, so a save in flight finishes
  void run_in_background(std::function<void()> task) override;
  void run_on_ui(std::function<void()> task) override;

 private:
  GThreadPool* pool_;
};

}  // namespace velumen::shell::gtk
