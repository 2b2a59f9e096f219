#include "shell/gtk/navigation_policy.hpp"

#include <gtk/gtk.h>

#include <array>
#include <string_view>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/scheme_server.hpp"

namespace velumen::shell::gtk {

namespace {

bool opens_outside(const char* uri) {
  static constexpr std::array<std::string_view, 3> kSchemes{"http", "https", "mailto"};
  GCharPtr scheme(g_uri_parse_scheme(uri));
  if (!scheme) return false;
  for (auto known : kSchemes) {
    if (g_ascii_strcasecmp(scheme.get(), std::string(known).c_str()) == 0) return true;
  }
  return false;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action_decision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(action_decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Only what the user clicked goes to the browser; scripts cannot launch programs.
  if (uri && opens_outside(uri) && webkit_navigation_action_is_user_gesture(action)) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri,
                           GDK_CURRENT_TIME, nullptr);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void attach_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace velumen::shell::gtk
