#include "shell/gtk/command_bridge.hpp"

#include <memory>
#include <string>

#include "bridge/page_facilities.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/scheme_server.hpp"

namespace velumen::shell::gtk {

namespace {

struct Bridge {
  WebKitWebView* view;
  const bridge::Dispatcher* dispatcher;
  TaskRunner* tasks;
  // Replies are built after the message's own context may be gone, so they get one of their own.
  GObjectPtr<JSCContext> reply_context;
};

std::string envelope(const bridge::Outcome& outcome) {
  bridge::Json answer = bridge::Json::object();
  if (outcome.ok()) {
    answer["ok"] = outcome.value();
  } else {
    answer["err"] = outcome.error();
  }
  // Text that is not valid UTF-8 (a file name in another encoding) is replaced, never fatal.
  return answer.dump(-1, ' ', false, bridge::Json::error_handler_t::replace);
}

// Holds a reference on the reply until it has been answered.
struct ReplyHandle {
  ReplyHandle(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  ~ReplyHandle() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

gboolean on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer data) {
  const auto* bridge = static_cast<const Bridge*>(data);
  auto handle = std::make_shared<ReplyHandle>(reply, bridge->reply_context.get());
  TaskRunner* tasks = bridge->tasks;
  // Answers may come from a worker thread; the reply is built on the UI thread.
  bridge::Reply answer = [handle, tasks](bridge::Outcome outcome) {
    std::string text = envelope(outcome);
    tasks->run_on_ui([handle, text = std::move(text)] {
      GObjectPtr<JSCValue> result(jsc_value_new_string(handle->context, text.c_str()));
      webkit_script_message_reply_return_value(handle->reply, result.get());
    });
  };
  // Only the program's own page may call: nothing else is ever loaded, but check anyway.
  if (!is_own_page(webkit_web_view_get_uri(bridge->view)) || !jsc_value_is_string(value)) {
    bridge::answer_once(std::move(answer))(Error{"the caller is not allowed to use the host bridge"});
    return TRUE;
  }
  GCharPtr message(jsc_value_to_string(value));
  bridge->dispatcher->dispatch_message(message.get(), std::move(answer));
  return TRUE;
}

}  // namespace

void attach_command_bridge(WebKitWebView* view, WebKitUserContentManager* content,
                           const bridge::Dispatcher& dispatcher, TaskRunner& tasks) {
  WebKitUserScript* script = webkit_user_script_new(
      bridge::kPageFacilitiesScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, bridge::kMessageHandlerName, nullptr);
  const std::string signal =
      std::string("script-message-with-reply-received::") + bridge::kMessageHandlerName;
  auto* state = hand_to_c<Bridge>(Bridge{view, &dispatcher, &tasks, GObjectPtr<JSCContext>(jsc_context_new())});
  g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_message), state,
                        [](gpointer data, GClosure*) { free_from_c<Bridge>(data); },
                        GConnectFlags(0));
}

void deliver_drag_drop(WebKitWebView* view, const bridge::Json& record) {
  const std::string script = std::string("window.") + bridge::kDragDropDelivery + " && window." +
                             bridge::kDragDropDelivery + "(" +
                             record.dump(-1, ' ', false, bridge::Json::error_handler_t::replace) +
                             ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace velumen::shell::gtk
