#pragma once
#include <webkit2/webkit2.h>

namespace velumen::shell::gtk {

// The view never leaves the program's page: web and mail links the user follows open in the
// system's browser, every other navigation (another address of the page's own scheme included)
// and every new window is refused.
void attach_navigation_policy(WebKitWebView* view);

}  // namespace velumen::shell::gtk
