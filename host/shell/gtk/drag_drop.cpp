/*
 * Turns GTK's drag signals for file lists into enter, over, drop and leave records for the page.
 * Paths come asynchronously: on_motion and on_drop ask for the data, and on_data sends the enter
 * or drop record when it arrives. The handlers share one DragState per view, which tells on_data
 * which of the two it is answering. Each stops the emission of a signal it takes, so no later
 * handler acts on it, and lets drags without a file list pass.
 */
#include "shell/gtk/drag_drop.hpp"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "shell/gtk/command_bridge.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace velumen::shell::gtk {

namespace {

struct DragState {
  WebKitWebView* view = nullptr;
  bool inside = false;           // an enter record has been asked for
  bool entered = false;          // ... and delivered, so over records may follow
  bool drop_pending = false;     // the data asked for belongs to a drop
  guint leave_source = 0;        // a leave that waits to see whether a drop follows
  // The last motion or drop position, in the widget's logical pixels; on_data reports this one and
  // ignores the coordinates it is given.
  int x = 0, y = 0;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* context) {
  for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
    if (GDK_POINTER_TO_ATOM(item->data) == uri_list_atom()) return true;
  }
  return false;
}

bridge::Json position_of(const DragState& state) {
  // Physical pixels of the web view.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(state.view));
  // With a scale factor of 2, a pointer at (100, 40) is reported as (200, 80).
  return bridge::Json{{"x", state.x * scale}, {"y", state.y * scale}};
}

void emit(const DragState& state, const char* type, const std::vector<std::string>* paths) {
  bridge::Json record = bridge::Json::object();
  record["type"] = type;
  // Null leaves the key out, while an empty list is still sent as an empty array.
  if (paths) record["paths"] = *paths;
  if (std::string_view(type) != "leave") record["position"] = position_of(state);
  deliver_drag_drop(state.view, record);
}

void cancel_pending_leave(DragState& state) {
  if (state.leave_source) {
    g_source_remove(state.leave_source);
    state.leave_source = 0;
  }
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
  if (!offers_files(context)) return FALSE;  // text dragged inside the page stays WebKit's
  auto& state = *static_cast<DragState*>(data);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  // Motion before the idle callback has run means the drag is still here, so it goes on without a
  // second enter.
  cancel_pending_leave(state);
  state.x = x;
  state.y = y;
  // Until on_data has delivered the enter record, further motion sends nothing, so the page never
  // gets an over before its enter.
  if (!state.inside) {
    state.inside = true;
    state.entered = false;
    state.drop_pending = false;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);  // the enter record needs the paths
  } else if (state.entered) {
    emit(state, "over", nullptr);
  }
  // Returning TRUE claims the drag, and GTK then expects the handler itself to set the status on
  // each motion.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean emit_leave(gpointer data) {
  auto& state = *static_cast<DragState*>(data);
  // The source ends when this returns, so its id is cleared to keep cancel_pending_leave from
  // removing a source that is gone.
  state.leave_source = 0;
  state.inside = false;
  // A drag that left before its paths arrived was never announced, so no leave is sent for it.
  if (state.entered) emit(state, "leave", nullptr);
  state.entered = false;
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint /*time*/, gpointer data) {
  if (!offers_files(context)) return;
  auto& state = *static_cast<DragState*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends a leave right before a drop; only a leave that no drop follows is reported.
  cancel_pending_leave(state);
  state.leave_source = g_idle_add(emit_leave, &state);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                 gpointer data) {
  if (!offers_files(context)) return FALSE;
  auto& state = *static_cast<DragState*>(data);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  cancel_pending_leave(state);
  state.x = x;
  state.y = y;
  // If the enter data is still on its way, the first answer to arrive is reported as the drop; a
  // second one then finds both flags clear and sends nothing.
  state.drop_pending = true;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

std::vector<std::string> paths_of(GtkSelectionData* selection) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(selection);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    // An entry that is not a local file address, such as an https link, gives null and is skipped.
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint /*x*/, gint /*y*/,
             GtkSelectionData* selection, guint /*info*/, guint time, gpointer data) {
  if (gtk_selection_data_get_target(selection) != uri_list_atom()) return;
  auto& state = *static_cast<DragState*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const std::vector<std::string> paths = paths_of(selection);
  if (state.drop_pending) {
    state.drop_pending = false;
    state.inside = false;
    state.entered = false;
    emit(state, "drop", &paths);
    // Only a drop finishes the drag; after an enter it is still going on. FALSE tells the source
    // not to delete its files.
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else if (state.inside) {
    state.entered = true;
    emit(state, "enter", &paths);
  }
}

}  // namespace

void attach_drag_drop(WebKitWebView* view) {
  auto* state = hand_to_c<DragState>();
  state->view = view;
  // The view owns the state, which therefore lives as long as the handlers that point to it.
  g_object_set_data_full(G_OBJECT(view), "velumen-drag-state", state,
                         [](gpointer data) {
                           auto* s = static_cast<DragState*>(data);
                           // A waiting idle callback holds a pointer to this state, so it has to
                           // go before the state is freed.
                           if (s->leave_source) g_source_remove(s->leave_source);
                           free_from_c<DragState>(s);
                         });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace velumen::shell::gtk
