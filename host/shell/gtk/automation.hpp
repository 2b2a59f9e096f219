#pragma once
#include <webkit2/webkit2.h>

namespace velumen::shell::gtk {

// WebDriver may drive the program only when the automation variable asks for it.
bool automation_requested();

// Lets a WebDriver session take the main view and close the window.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace velumen::shell::gtk
