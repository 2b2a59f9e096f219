#pragma once
// The page's process can die under the window: a crash, the engine's memory limit, the system's
// out-of-memory killer. The view would then keep its last frame for good; the page is loaded
// again instead, marked as recovered, and its tab cache brings the documents back.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace velumen::shell::gtk {

// A web context whose page processes the engine ends past a memory limit (half the machine's
// memory, at most 3 GiB), so that a page that runs away ends in the recovery below instead of
// taking the machine down. The caller owns the context.
WebKitWebContext* new_web_context_with_memory_limit(WebKitWebsiteDataManager* profile);

// Loads `address` into the view whenever its page's process ends, unless the window is closing.
// A page that keeps dying before it shows its first document is given up after a few tries, and
// the user is told.
void reload_when_page_process_ends(GtkWidget* window, WebKitWebView* view, std::string address);

// The page has shown its first document: it counts as recovered.
void page_came_back(WebKitWebView* view);

}  // namespace velumen::shell::gtk
