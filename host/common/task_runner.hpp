#pragma once
// Where work runs: disk access goes to the background, dialogs and the web view stay on the UI thread.
#include <chrono>
#include <functional>

namespace velumen {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Starts at once, even while other background work is stuck.
  virtual void run_in_background(std::function<void()> task) = 0;
  virtual void run_on_ui(std::function<void()> task) = 0;
  // Runs `task` on the UI thread once `delay` has passed.
  virtual void run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// Runs everything at once on the caller's thread, a delayed task too; for tests and tools.
class InlineTaskRunner final : public TaskRunner {
 public:
  void run_in_background(std::function<void()> task) override { task(); }
  void run_on_ui(std::function<void()> task) override { task(); }
  void run_on_ui_after(std::chrono::milliseconds, std::function<void()> task) override { task(); }
};

}  // namespace velumen
