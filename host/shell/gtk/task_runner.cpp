/*
 * Carries each task through GLib as a heap pointer that run_task takes back, runs and frees, on a
 * pool thread for background work or in a main loop idle callback for UI work.
 */
#include "shell/gtk/task_runner.hpp"

#include <memory>

namespace velumen::shell::gtk {

namespace {

using Task = std::function<void()>;

void run_task(gpointer data, gpointer /*user_data*/) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  (*task)();
}

gboolean run_idle_task(gpointer data) {
  run_task(data, nullptr);
  // Each idle source must fire once, because its task is already freed.
  return G_SOURCE_REMOVE;
}

}  // namespace

GlibTaskRunner::GlibTaskRunner() : pool_(g_thread_pool_new(run_task, nullptr, 4, FALSE, nullptr)) {}

GlibTaskRunner::~GlibTaskRunner() { g_thread_pool_free(pool_, FALSE, TRUE); }

void GlibTaskRunner::run_in_background(std::function<void()> task) {
  g_thread_pool_push(pool_, std::make_unique<Task>(std::move(task)).release(), nullptr);
}

void GlibTaskRunner::run_on_ui(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_idle_task, std::make_unique<Task>(std::move(task)).release(), nullptr);
}

}  // namespace velumen::shell::gtk
