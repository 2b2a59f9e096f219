#pragma once
// Owning pointers for GLib and GObject resources.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace velumen::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GUriUnref {
  void operator()(GUri* uri) const {
    if (uri) g_uri_unref(uri);
  }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

// C callbacks own their user data: it is handed over with `hand_to_c` and freed by the
// destroy notification with `free_from_c<T>`.
template <typename T, typename... Args>
T* hand_to_c(Args&&... args) {
  return std::make_unique<T>(std::forward<Args>(args)...).release();
}
template <typename T>
void free_from_c(gpointer data) {
  std::unique_ptr<T> owned(static_cast<T*>(data));
}

}  // namespace velumen::shell::gtk
