/*
 * Runs background tasks on the worker pool and UI tasks on GLib's default main loop, where each
 * crosses as a heap copy that run_idle_task runs once.
 */
#include "shell/gtk/task_runner.hpp"

#include <memory>

namespace velumen::shell::gtk {

namespace {

using Task = std::function<void()>;

gboolean run_idle_task(gpointer data) {
  // Owns the copy again: no destroy notify is registered, so it is freed here.
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  (*task)();
  return G_SOURCE_REMOVE;
}

}  // namespace

GlibTaskRunner& GlibTaskRunner::for_process() {
  static GlibTaskRunner* const runner = std::make_unique<GlibTaskRunner>().release();
  return *runner;
}

void GlibTaskRunner::run_in_background(std::function<void()> task) { pool_.post(std::move(task)); }

void GlibTaskRunner::run_on_ui(std::function<void()> task) {
  // Default priority ranks above GLib's usual idle priority, so redraws do not hold the task back.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_idle_task, std::make_unique<Task>(std::move(task)).release(), nullptr);
}

void GlibTaskRunner::run_on_ui_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // `delay` must not be negative: the cast would turn -1 into 4294967295 ms.
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_idle_task,
                     std::make_unique<Task>(std::move(task)).release(), nullptr);
}

bool GlibTaskRunner::finish_background(std::chrono::milliseconds bound) { return pool_.wait_idle(bound); }

}  // namespace velumen::shell::gtk
