// The GTK 3 + WebKitGTK implementation of the platform layer.
#include "shell/platform.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "bridge/page_facilities.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/command_bridge.hpp"
#include "shell/gtk/drag_drop.hpp"
#include "shell/gtk/echo_trace.hpp"
#include "shell/gtk/file_dialogs.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/navigation_policy.hpp"
#include "shell/gtk/page_recovery.hpp"
#include "shell/gtk/page_state_mark.hpp"
#include "shell/gtk/pdf_printer.hpp"
#include "shell/gtk/print_faces.hpp"
#include "shell/gtk/scheme_server.hpp"
#include "shell/gtk/spelling.hpp"
#include "shell/gtk/task_runner.hpp"
#include "shell/gtk/window_closing.hpp"
#include "shell/gtk/window_state.hpp"

namespace velumen::shell {

namespace {

using gtk::GCharPtr;
using gtk::GObjectPtr;

std::string own_folder_under(const gchar* base) {
  const std::string app_id(config::kIdentity.application_id);
  GCharPtr folder(g_build_filename(base, app_id.c_str(), nullptr));
  return folder.get();
}

// The profile (local storage included) persists under the user's data folder.
GObjectPtr<WebKitWebsiteDataManager> persistent_profile() {
  const std::string data = own_folder_under(g_get_user_data_dir());
  const std::string cache = own_folder_under(g_get_user_cache_dir());
  return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
}

// The page reader (gtk/page_reader) makes a file's text into a script string inside the page's
// process. It sits in a folder beside a built program, or under lib/ once installed; without it
// the page reads through the commands.
void offer_page_reader(WebKitWebContext* context) {
  GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
  if (!program) return;
  GCharPtr folder(g_path_get_dirname(program.get()));
  for (const char* relative : {VELUMEN_WEB_EXTENSIONS_BUILT, VELUMEN_WEB_EXTENSIONS_INSTALLED}) {
    GCharPtr candidate(g_build_filename(folder.get(), relative, nullptr));
    GCharPtr library(g_build_filename(candidate.get(), "libvelumen-page-reader.so", nullptr));
    if (!g_file_test(library.get(), G_FILE_TEST_IS_REGULAR)) continue;
    webkit_web_context_set_web_extensions_directory(context, candidate.get());
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   g_variant_new_string(gtk::page_origin().c_str()));
    return;
  }
}

// How long closing waits for file work in flight: a save finishes, a hung file system does not
// keep the program from ending.
constexpr std::chrono::seconds kShutdownWait{10};

class GtkPlatform final : public Platform {
 public:
  ~GtkPlatform() override { tasks_.finish_background(kShutdownWait); }

  TaskRunner& tasks() override { return tasks_; }
  files::Dialogs& dialogs() override { return dialogs_; }
  exporting::PdfPrinter& pdf_printer() override { return printer_; }
  exporting::PrintFaces& print_faces() override { return faces_; }
  std::string data_folder() const override { return own_folder_under(g_get_user_data_dir()); }

  Result<bool> run(const bridge::Dispatcher& dispatcher, const assets::AssetTable& assets) override {
    const bool automation = gtk::automation_requested();
    GObjectPtr<WebKitWebsiteDataManager> profile = persistent_profile();
    GObjectPtr<WebKitWebContext> context(gtk::new_web_context_with_memory_limit(profile.get()));
    if (!context) return Error{"the web view's context could not be created"};
    gtk::register_scheme_server(context.get(), assets, tasks_);
    offer_page_reader(context.get());
    gtk::enable_spell_checking(context.get());
    printer_.use_context(context.get());

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    GtkWidget* view_widget = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
        "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    if (!view_widget) return Error{"the web view could not be created"};
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, automation ? TRUE : FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // A page of text, drawn by the engine in place: its compositor made the first frame wait
    // about a second longer on a software renderer (set up, then layers painted and composed).
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    gtk::attach_command_bridge(view, content.get(), dispatcher, tasks_);
    gtk::attach_navigation_policy(view);
    gtk::attach_drag_drop(view);
    if (automation) gtk::allow_automation(context.get(), view);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return Error{"the main window could not be created"};
    gtk_widget_set_name(window, std::string(config::kMainWindow.label).c_str());
    gtk_window_set_title(GTK_WINDOW(window), std::string(config::kMainWindow.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config::kMainWindow.width, config::kMainWindow.height);
    gtk_window_set_icon_name(GTK_WINDOW(window), std::string(config::kIdentity.application_id).c_str());
    // The minimum applies to the inner area, which the view fills.
    gtk_widget_set_size_request(view_widget, config::kMainWindow.min_width, config::kMainWindow.min_height);
    gtk_container_add(GTK_CONTAINER(window), view_widget);
    gtk::attach_context_menu_filter(view, window, automation);
    gtk::follow_page_title(window, view);
    gtk::leave_tooltips_to_page(view);
    GCharPtr geometry_file(g_build_filename(data_folder().c_str(), "window-geometry", nullptr));
    gtk::keep_window_geometry(window, geometry_file.get(), config::kMainWindow.min_width,
                              config::kMainWindow.min_height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    window_ = window;
    view_ = view;
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](GtkPlatform* self) {
                               self->window_ = nullptr;
                               self->view_ = nullptr;
                             }), this);
    // The close button, and a WebDriver session ending by closing the view, both let the page
    // store what it holds before the window goes.
    gtk::close_after_page_answers(window, view);
    gtk::mark_failed_load(window, view);
    gtk::reload_when_page_process_ends(window, view, gtk::page_address() + "?" + bridge::kRecoveredQuery);
    gtk::trace_key_echo_when_asked(window, view, content.get());

    webkit_web_view_load_uri(view, gtk::page_address().c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view_widget);
    gtk_main();
    return true;
  }

  void present(const std::string& startup_id) override {
    if (!window_) return;
    GtkWindow* window = GTK_WINDOW(window_);
    // The launcher's id tells the window manager which start asked, so the window may take the focus.
    if (!startup_id.empty()) gtk_window_set_startup_id(window, startup_id.c_str());
    gtk_window_present_with_time(window, user_time(window_));
  }

  void mark_page_shown() override {
    if (window_) gtk::set_page_state(window_, "shown");
    if (view_) gtk::page_came_back(view_);
  }

  void announce_launch_requests() override {
    if (!view_) return;
    const std::string name = bridge::kLaunchRequestsCall;
    const std::string script = "window." + name + " && window." + name + "(); true";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

 private:
  // A window manager lets a window with a current time stamp take the focus; outside an input
  // event GTK has none, so ask the X server for its time.
  static guint32 user_time(GtkWidget* window) {
    GdkWindow* surface = gtk_widget_get_window(window);
    if (surface && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
    return GDK_CURRENT_TIME;
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  gtk::GlibTaskRunner& tasks_ = gtk::GlibTaskRunner::for_process();
  gtk::GtkFileDialogs dialogs_;
  gtk::GtkPdfPrinter printer_;
  gtk::FontconfigPrintFaces faces_;
};

}  // namespace

Result<std::unique_ptr<Platform>> Platform::create() {
  g_set_prgname(std::string(config::kIdentity.application_id).c_str());
  g_set_application_name(std::string(config::kIdentity.product_name).c_str());
  // The command line is the host's own (instance/launch_arguments): GTK reads none of it.
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  gtk_window_set_default_icon_name(std::string(config::kIdentity.application_id).c_str());
  return std::unique_ptr<Platform>(std::make_unique<GtkPlatform>());
}

}  // namespace velumen::shell
