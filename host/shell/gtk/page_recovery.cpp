/*
 * Caps the memory of page processes and reloads a view whose process has ended, up to a limit. One
 * Recovery record per view carries the state: it is stored on the view under a key, the
 * termination handler gets it as its data, and page_came_back finds it again by that key. Each
 * reload raises a count that only a shown page sets back to zero, so the limit applies to failures
 * in a row. Past the limit the record is marked as given up, which is final, and a dialog leads to
 * closing the window.
 */
#include "shell/gtk/page_recovery.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/page_state_mark.hpp"
#include "shell/gtk/window_closing.hpp"

namespace velumen::shell::gtk {

namespace {

constexpr guint kMemoryLimitCapMiB = 3 * 1024;
// The engine's default is 30 s, long enough for a runaway page to take gigabytes more.
constexpr double kMemoryPollSeconds = 5;
// Loads in a row that die before their page shows a document: past these the page is given up.
constexpr int kReloadsWithoutPage = 3;
constexpr const char* kRecoveryKey = "velumen-page-recovery";

struct Recovery {
  GtkWidget* window;
  // What each reload opens, whatever address the view was first given.
  std::string address;
  int reloads_without_page = 0;
  bool given_up = false;
};

struct MemorySettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const { webkit_memory_pressure_settings_free(settings); }
};

// Half the physical memory in MiB, capped. With 4 GiB, 1048576 pages of 4096 bytes halve to
// 2147483648 bytes, giving 2048; with 16 GiB the half is 8192, so the cap of 3072 wins. When
// sysconf cannot tell (-1), the cap is used.
guint memory_limit_mib() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return kMemoryLimitCapMiB;
  // Widened before multiplying: where long has 32 bits, the product of 4 GiB would overflow it.
  const unsigned long long half = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page_size) / 2;
  return static_cast<guint>(std::min<unsigned long long>(half / (1024 * 1024), kMemoryLimitCapMiB));
}

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "it was ended";
  }
  // Reached for a value outside the three cases above.
  return "unknown reason";
}

void give_up(Recovery& recovery) {
  // Set first, so that a later end of the process neither reloads the page nor opens a second
  // dialog.
  recovery.given_up = true;
  set_page_state(recovery.window, "failed");
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(recovery.window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "页面进程接连意外退出，已停止重新载入");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "标签页仍保存在缓存中。关闭窗口后可重新启动程序。");
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint, gpointer window) {
                     gtk_widget_destroy(GTK_WIDGET(self));
                     gtk_window_close(GTK_WINDOW(window));
                   }),
                   recovery.window);
  // Returns at once; the response handler runs later from the main loop.
  gtk_widget_show(dialog);
}

void on_page_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& recovery = *static_cast<Recovery*>(data);
  // Closing the window ends the page's process too: there is nothing to bring back then.
  if (recovery.given_up || window_is_closing(recovery.window)) return;
  std::fprintf(stderr, "velumen lite: the page's process ended (%s)\n", reason_text(reason));
  // With a limit of 3, the first three ends find counts 0, 1 and 2 and reload; the fourth finds 3
  // and gives up, unless a page was shown in between.
  if (recovery.reloads_without_page >= kReloadsWithoutPage) {
    give_up(recovery);
    return;
  }
  ++recovery.reloads_without_page;
  webkit_web_view_load_uri(view, recovery.address.c_str());
}

}  // namespace

WebKitWebContext* new_web_context_with_memory_limit(WebKitWebsiteDataManager* profile) {
  std::unique_ptr<WebKitMemoryPressureSettings, MemorySettingsFree> memory(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(memory.get(), memory_limit_mib());
  // The engine frees what it can from a third and half of the limit (its defaults) and ends the
  // process at the limit itself.
  webkit_memory_pressure_settings_set_kill_threshold(memory.get(), 1.0);
  webkit_memory_pressure_settings_set_poll_interval(memory.get(), kMemoryPollSeconds);
  // The settings go in here because the engine accepts them only while the context is constructed.
  return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", profile,
                                         "memory-pressure-settings", memory.get(), nullptr));
}

void reload_when_page_process_ends(GtkWidget* window, WebKitWebView* view, std::string address) {
  auto* recovery = hand_to_c<Recovery>(Recovery{window, std::move(address)});
  // The view owns the record, so it lasts as long as the handler can run. Call this once per view:
  // a second call would free the record that the first handler still points to.
  g_object_set_data_full(G_OBJECT(view), kRecoveryKey, recovery, free_from_c<Recovery>);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_process_ended), recovery);
}

void page_came_back(WebKitWebView* view) {
  // Null for a view that was never set up for reloading; then nothing happens.
  if (auto* recovery = static_cast<Recovery*>(g_object_get_data(G_OBJECT(view), kRecoveryKey))) {
    recovery->reloads_without_page = 0;
  }
}

}  // namespace velumen::shell::gtk
