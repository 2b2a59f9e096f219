/*
 * Lets a WebDriver session drive the view the program already has. allow_automation switches
 * automation on for the context; once a session starts, its handler gives the session the
 * application's name and version, then connects a second handler that answers the request for a
 * web view with that same view.
 */
#include "shell/gtk/automation.hpp"

#include <cstdlib>
#include <string>

#include "app_config.hpp"

namespace velumen::shell::gtk {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession* /*session*/, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::kIdentity.automation_name).c_str());
  webkit_application_info_set_version(info, 1, 1, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}  // namespace

bool automation_requested() {
  // Unset, empty or anything but exactly 1, such as true, counts as not requested.
  const char* value = std::getenv(config::kAutomationVariable);
  return value && std::string_view(value) == "1";
}

void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

}  // namespace velumen::shell::gtk
