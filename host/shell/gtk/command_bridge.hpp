#pragma once
#include <webkit2/webkit2.h>

#include "bridge/dispatcher.hpp"
#include "common/task_runner.hpp"

namespace velumen::shell::gtk {

// Installs the page facilities and answers their calls through the dispatcher.
void attach_command_bridge(WebKitWebView* view, WebKitUserContentManager* content,
                           const bridge::Dispatcher& dispatcher, TaskRunner& tasks);

// Hands one drag-and-drop record (a JSON object) to the page's subscribers.
void deliver_drag_drop(WebKitWebView* view, const bridge::Json& record);

}  // namespace velumen::shell::gtk
