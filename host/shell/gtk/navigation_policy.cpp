/*
 * Decides where the view may go: each navigation or new-window request is put to
 * navigation::judge, and its verdict is carried out as a load, a hand-over to the system's program
 * for that address, or a refusal.
 */
#include "shell/gtk/navigation_policy.hpp"

#include <gtk/gtk.h>

#include <string>

#include "navigation/navigation_rule.hpp"
#include "shell/gtk/scheme_server.hpp"

namespace velumen::shell::gtk {

namespace {

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  // Responses are left to WebKit's default handling; the cast below fits only the other two types.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action_decision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(action_decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Static, so the address is built once and the view of it in the request stays valid.
  static const std::string page = page_address();
  const navigation::Verdict verdict = navigation::judge({
      .uri = uri ? uri : "",
      .page_address = page,
      .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
  });
  if (verdict == navigation::Verdict::Stay) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == navigation::Verdict::OpenOutside) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // The address is not null here: a null one is judged as empty text, which has no scheme to
    // open.
    gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri,
                           GDK_CURRENT_TIME, nullptr);
  }
  // A link opened outside ends here too, so the view itself stays on its page.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void attach_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace velumen::shell::gtk
