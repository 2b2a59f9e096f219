#pragma once
#include <webkit2/webkit2.h>

namespace velumen::shell::gtk {

// Takes file drops away from the web view (which would otherwise navigate to the file) and
// reports enter, over, drop and leave records to the page instead.
void attach_drag_drop(WebKitWebView* view);

}  // namespace velumen::shell::gtk
