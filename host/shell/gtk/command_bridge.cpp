#include "shell/gtk/command_bridge.hpp"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "bridge/page_facilities.hpp"
#include "bridge/reply_envelope.hpp"
#include "files/file_io.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/scheme_server.hpp"

namespace velumen::shell::gtk {

namespace {

struct Bridge {
  WebKitWebView* view;
  const bridge::Dispatcher* dispatcher;
  TaskRunner* tasks;
};

// The envelope's value as script values. The engine hands objects to the page without their key
// order, so a record travels as an array [1, key, value, key, value, ...] and a list as
// [0, item, ...]; the page script rebuilds them. Strings are made from their UTF-8 bytes with
// their length, so a U+0000 in a file's text survives; the envelope's strings are valid UTF-8.
constexpr int kListTag = 0;
constexpr int kRecordTag = 1;

JSCValue* to_script_value(JSCContext* context, const bridge::Json& value);

void append(JSCValue* array, guint& index, JSCValue* element) {
  GObjectPtr<JSCValue> owned(element);
  jsc_value_object_set_property_at_index(array, index++, owned.get());
}

JSCValue* string_value(JSCContext* context, const std::string& text) {
  // The bytes are copied into the new string before this returns.
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* string = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return string;
}

JSCValue* to_script_value(JSCContext* context, const bridge::Json& value) {
  using Kind = bridge::Json::value_t;
  switch (value.type()) {
    case Kind::string: return string_value(context, value.get_ref<const std::string&>());
    case Kind::object: {
      JSCValue* record = jsc_value_new_array(context, G_TYPE_NONE);
      guint index = 0;
      append(record, index, jsc_value_new_number(context, kRecordTag));
      for (const auto& [key, item] : value.items()) {
        append(record, index, string_value(context, key));
        append(record, index, to_script_value(context, item));
      }
      return record;
    }
    case Kind::array: {
      JSCValue* list = jsc_value_new_array(context, G_TYPE_NONE);
      guint index = 0;
      append(list, index, jsc_value_new_number(context, kListTag));
      for (const auto& item : value) append(list, index, to_script_value(context, item));
      return list;
    }
    case Kind::boolean: return jsc_value_new_boolean(context, value.get<bool>());
    case Kind::number_integer:
    case Kind::number_unsigned:
    case Kind::number_float: return jsc_value_new_number(context, value.get<double>());
    default: return jsc_value_new_null(context);
  }
}

// {ok: value} or {err: text}.
JSCValue* envelope_value(JSCContext* context, const bridge::Json& envelope) {
  JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
  for (const auto& [key, item] : envelope.items()) {
    GObjectPtr<JSCValue> property(to_script_value(context, item));
    jsc_value_object_set_property(object, key.c_str(), property.get());
  }
  return object;
}

// Holds a reference on the reply, and on the context the call came from, until it has been
// answered. The reply's values must live in the caller's own context: built in a context of
// their own, large replies crashed the engine while it freed them.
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
  auto handle = std::make_shared<ReplyHandle>(reply, jsc_value_get_context(value));
  TaskRunner* tasks = bridge->tasks;
  // Answers may come from a worker thread, which also checks the text; the script values are
  // made on the UI thread.
  bridge::Reply answer = [handle, tasks](bridge::Outcome outcome) {
    std::shared_ptr<const bridge::Json> envelope;
    try {
      envelope = std::make_shared<const bridge::Json>(bridge::reply_envelope(std::move(outcome)));
    } catch (const std::bad_alloc&) {  // the call is still answered
      envelope = std::make_shared<const bridge::Json>(
          bridge::reply_envelope(Error{std::string(files::kOutOfMemory)}));
    }
    tasks->run_on_ui([handle, envelope] {
      GObjectPtr<JSCValue> result(envelope_value(handle->context, *envelope));
      webkit_script_message_reply_return_value(handle->reply, result.get());
    });
  };
  // Only the program's own page may call: nothing else is ever loaded, but check anyway.
  if (!is_own_page(webkit_web_view_get_uri(bridge->view))) {
    bridge::answer_once(std::move(answer))(Error{"the caller is not allowed to use the host bridge"});
    return TRUE;
  }
  if (jsc_value_is_string(value)) {
    GCharPtr message(jsc_value_to_string(value));
    bridge->dispatcher->dispatch_message(message.get(), std::move(answer));
    return TRUE;
  }
  // {call, name, text}: the call's JSON and one long text argument beside it, which then needs
  // no escaping in the page and no parsing here.
  std::optional<bridge::Dispatcher::TextArgument> beside;
  GCharPtr message;
  if (jsc_value_is_object(value)) {
    GObjectPtr<JSCValue> call(jsc_value_object_get_property(value, "call"));
    GObjectPtr<JSCValue> name(jsc_value_object_get_property(value, "name"));
    GObjectPtr<JSCValue> text(jsc_value_object_get_property(value, "text"));
    if (jsc_value_is_string(call.get()) && jsc_value_is_string(name.get()) && jsc_value_is_string(text.get())) {
      GCharPtr name_text(jsc_value_to_string(name.get()));
      GCharPtr text_text(jsc_value_to_string(text.get()));
      message.reset(jsc_value_to_string(call.get()));
      try {
        beside = bridge::Dispatcher::TextArgument{name_text.get(), text_text.get()};
      } catch (const std::bad_alloc&) {
        bridge::answer_once(std::move(answer))(Error{std::string(files::kOutOfMemory)});
        return TRUE;
      }
    }
  }
  if (!beside) {
    bridge::answer_once(std::move(answer))(Error{"malformed command call"});
    return TRUE;
  }
  bridge->dispatcher->dispatch_message(message.get(), std::move(answer), std::move(beside));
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
  auto* state = hand_to_c<Bridge>(Bridge{view, &dispatcher, &tasks});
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
