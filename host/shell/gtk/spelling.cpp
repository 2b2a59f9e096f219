#include "shell/gtk/spelling.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <string>

namespace velumen::shell::gtk {

namespace {

// The items a writer needs: the checker's guesses and its ignore and learn entries, then the
// clipboard. Everything else (back, forward, reload, inspect, input methods, fonts...) goes.
constexpr std::array kKeptActions{
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_CUT,            WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,          WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
};

bool kept(WebKitContextMenuAction action) {
  return std::find(kKeptActions.begin(), kKeptActions.end(), action) != kKeptActions.end();
}

// Drops every item but the kept ones, with no separator at either end or beside another.
void filter(WebKitContextMenu* menu) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  bool after_item = false;
  WebKitContextMenuItem* pending_separator = nullptr;
  for (GList* link = items; link; link = link->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(link->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (after_item && !pending_separator) {
        pending_separator = item;
      } else {
        webkit_context_menu_remove(menu, item);
      }
      continue;
    }
    if (!kept(webkit_context_menu_item_get_stock_action(item))) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    pending_separator = nullptr;
    after_item = true;
  }
  if (pending_separator) webkit_context_menu_remove(menu, pending_separator);
  g_list_free(items);
}

std::string labels_of(WebKitContextMenu* menu) {
  std::string text;
  for (GList* link = webkit_context_menu_get_items(menu); link; link = link->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(link->data);
    if (webkit_context_menu_item_is_separator(item)) {
      text += "-\n";
      continue;
    }
    // The engine keeps an item's label only on its GtkAction.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* action = webkit_context_menu_item_get_action(item);
    const gchar* label = action ? gtk_action_get_label(action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    text += label ? label : "?";
    text += '\n';
  }
  return text;
}

void record(GtkWidget* window, const std::string& text) {
  GdkWindow* surface = gtk_widget_get_window(window);
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return;
  gdk_property_change(surface, gdk_atom_intern_static_string(kContextMenuProperty),
                      gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

struct Filter {
  GtkWidget* window;
  bool record;
};

gboolean on_context_menu(WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                         WebKitHitTestResult* /*hit*/, gpointer data) {
  const auto* self = static_cast<const Filter*>(data);
  filter(menu);
  const bool empty = webkit_context_menu_get_n_items(menu) == 0;
  if (self->record) record(self->window, labels_of(menu));
  return empty ? TRUE : FALSE;  // TRUE: no menu at all rather than an empty one
}

}  // namespace

void enable_spell_checking(WebKitWebContext* context) {
  const gchar* languages[] = {kSpellingLanguage, nullptr};
  webkit_web_context_set_spell_checking_languages(context, languages);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void attach_context_menu_filter(WebKitWebView* view, GtkWidget* window, bool record_items) {
  // Lives as long as the view: the window is the program's only one.
  auto* data = new Filter{window, record_items};
  g_signal_connect_data(view, "context-menu", G_CALLBACK(on_context_menu), data,
                        +[](gpointer owned, GClosure*) { delete static_cast<Filter*>(owned); }, GConnectFlags(0));
}

}  // namespace velumen::shell::gtk
