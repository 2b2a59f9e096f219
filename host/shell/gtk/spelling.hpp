#pragma once
// English spell checking as the user types, and a context menu that holds only what helps
// editing text: the engine's own menu offers navigation and page items that make no sense here.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velumen::shell::gtk {

inline constexpr const char* kSpellingLanguage = "en_US";

// Under automation, the labels of the last menu shown, one per line, are kept on the window
// under this property, so a test can read what the user would have seen.
inline constexpr const char* kContextMenuProperty = "_VELUMEN_CONTEXT_MENU";

void enable_spell_checking(WebKitWebContext* context);

// `window` is where the automation record goes; it is set only when `record` is true.
void attach_context_menu_filter(WebKitWebView* view, GtkWidget* window, bool record);

}  // namespace velumen::shell::gtk
