#include "shell/gtk/window_closing.hpp"

#include <memory>
#include <string>

#include "bridge/page_facilities.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace velumen::shell::gtk {

namespace {

// A page that is hung must not keep the program running for long. The window is hidden at once,
// so the wait can be long enough for the page to hand megabytes of tab cache to the host's file
// on a busy machine (two writes of several seconds each were seen under heavy load).
constexpr guint kPageAnswerLimitMs = 10000;
constexpr const char* kClosingKey = "velumen-closing";

struct Closing {
  GtkWidget* window;
  WebKitWebView* view;
  bool asked = false;
  bool closed = false;
  guint limit = 0;
};
using ClosingRef = std::shared_ptr<Closing>;

// Each pending callback holds its own reference: the page's answer may come after the limit.
ClosingRef* hold(const ClosingRef& closing) { return new ClosingRef(closing); }
ClosingRef take(gpointer data) {
  std::unique_ptr<ClosingRef> held(static_cast<ClosingRef*>(data));
  return *held;
}

void close_now(Closing& closing) {
  if (closing.closed) return;
  closing.closed = true;
  if (closing.limit != 0) g_source_remove(closing.limit);
  closing.limit = 0;
  gtk_widget_destroy(closing.window);
}

void on_page_answered(GObject* view, GAsyncResult* result, gpointer data) {
  ClosingRef closing = take(data);
  // Whatever the page answered, or failed with, the window goes now.
  GError* error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
  GErrorPtr failed(error);
  close_now(*closing);
}

gboolean on_limit(gpointer data) {
  Closing& closing = **static_cast<ClosingRef*>(data);
  closing.limit = 0;
  close_now(closing);
  return G_SOURCE_REMOVE;
}

void ask_page_then_close(const ClosingRef& closing) {
  if (closing->asked) return;
  closing->asked = true;
  g_object_set_data(G_OBJECT(closing->window), kClosingKey, GINT_TO_POINTER(1));
  // The user sees the window go now; the page still runs until it has stored what it holds.
  gtk_widget_hide(closing->window);
  const std::string name = bridge::kWindowClosingCall;
  // The page may answer with a promise (a write to the host still under way): it is awaited.
  const std::string body = "const store = window." + name + "; await (store && store()); return true;";
  closing->limit = g_timeout_add_full(G_PRIORITY_DEFAULT, kPageAnswerLimitMs, on_limit, hold(closing),
                                      [](gpointer data) { take(data); });
  webkit_web_view_call_async_javascript_function(closing->view, body.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_page_answered, hold(closing));
}

gboolean on_delete_event(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer data) {
  ask_page_then_close(*static_cast<ClosingRef*>(data));
  return TRUE;
}

void on_view_close(WebKitWebView* /*view*/, gpointer data) {
  ask_page_then_close(*static_cast<ClosingRef*>(data));
}

void release(gpointer data, GClosure* /*closure*/) { take(data); }

}  // namespace

bool window_is_closing(GtkWidget* window) {
  return g_object_get_data(G_OBJECT(window), kClosingKey) != nullptr;
}

void close_after_page_answers(GtkWidget* window, WebKitWebView* view) {
  auto closing = std::make_shared<Closing>(Closing{window, view});
  g_signal_connect_data(window, "delete-event", G_CALLBACK(on_delete_event), hold(closing), release,
                        GConnectFlags(0));
  g_signal_connect_data(view, "close", G_CALLBACK(on_view_close), hold(closing), release, GConnectFlags(0));
}

}  // namespace velumen::shell::gtk
