#include "shell/gtk/pdf_printer.hpp"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velumen::shell::gtk {

namespace {

// Generous: large pictures are decoded and laid out before the first page prints.
constexpr guint kPrintLimitSeconds = 120;
constexpr double kMarginMillimetres = 15;

// One print, from loading the document to the file on disk. Owns its offscreen window.
struct PrintJob {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GObjectPtr<WebKitPrintOperation> operation;
  std::string path;
  exporting::PrintDone done;
  std::optional<Error> failure;
  guint timeout = 0;
  bool printing = false;
  bool over = false;
  // The look-up of the printer holds the job until it ends, even past the end of the print.
  bool looking_up = false;
};

gboolean destroy_job(gpointer data) {
  std::unique_ptr<PrintJob> job(static_cast<PrintJob*>(data));
  job->operation.reset();
  if (job->window) gtk_widget_destroy(job->window);
  return G_SOURCE_REMOVE;
}

// Answers once; the window goes later, outside the web view's own signal handlers.
void finish(PrintJob* job, std::optional<Error> result) {
  if (job->over) return;
  job->over = true;
  if (job->timeout) g_source_remove(job->timeout);
  job->timeout = 0;
  auto done = std::move(job->done);
  if (!job->looking_up) g_idle_add(destroy_job, job);
  done(std::move(result));
}

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  job->failure = Error{error && error->message ? error->message : "printing failed"};
}

void on_print_finished(WebKitPrintOperation*, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  finish(job, job->failure);
}

void print_with(PrintJob* job, const std::string& printer) {
  GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), printer.c_str());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  GCharPtr uri(g_filename_to_uri(job->path.c_str(), nullptr, nullptr));
  if (!uri) {
    finish(job, Error{"cannot print to " + job->path});
    return;
  }
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_print_settings_set_paper_size(settings.get(), a4);
  GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
  gtk_page_setup_set_paper_size(setup.get(), a4);
  gtk_paper_size_free(a4);
  gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup.get(), kMarginMillimetres, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup.get(), kMarginMillimetres, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup.get(), kMarginMillimetres, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup.get(), kMarginMillimetres, GTK_UNIT_MM);

  job->operation.reset(webkit_print_operation_new(job->view));
  webkit_print_operation_set_print_settings(job->operation.get(), settings.get());
  webkit_print_operation_set_page_setup(job->operation.get(), setup.get());
  g_signal_connect(job->operation.get(), "failed", G_CALLBACK(on_print_failed), job);
  g_signal_connect(job->operation.get(), "finished", G_CALLBACK(on_print_finished), job);
  webkit_print_operation_print(job->operation.get());
}

// GTK's print-to-file printer, known by what it is: its name is translated ("打印到文件" on a
// Chinese desktop), so a look-up by the English name fails there.
bool prints_to_file(GtkPrinter* printer) {
  if (!gtk_printer_is_virtual(printer) || !gtk_printer_accepts_pdf(printer)) return false;
  GtkPrintBackend* backend = gtk_printer_get_backend(printer);
  return backend && std::string_view(G_OBJECT_TYPE_NAME(backend)) == "GtkPrintBackendFile";
}

struct PrinterLookUp {
  PrintJob* job;
  std::string found;
};

gboolean on_printer(GtkPrinter* printer, gpointer data) {
  if (!prints_to_file(printer)) return FALSE;
  static_cast<PrinterLookUp*>(data)->found = gtk_printer_get_name(printer);
  return TRUE;  // enough: the enumeration stops
}

// Runs once the enumeration has ended, whether a printer was found or not.
void on_printers_listed(gpointer data) {
  std::unique_ptr<PrinterLookUp> look_up(static_cast<PrinterLookUp*>(data));
  PrintJob* job = look_up->job;
  job->looking_up = false;
  if (job->over) {
    g_idle_add(destroy_job, job);
    return;
  }
  if (look_up->found.empty()) {
    finish(job, Error{"no printer that prints to a file was found"});
    return;
  }
  print_with(job, look_up->found);
}

void start_printing(PrintJob* job) {
  if (job->over || job->printing) return;
  job->printing = true;
  job->looking_up = true;
  // Not waited for: a slow print server must not hold the window.
  gtk_enumerate_printers(on_printer, hand_to_c<PrinterLookUp>(PrinterLookUp{job, {}}), on_printers_listed, FALSE);
}

// Web fonts (the formulas' fonts) must be in before the pages are laid out for print.
void on_fonts_ready(GObject* view, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  GError* raw = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw);
  GErrorPtr error(raw);
  if (value) g_object_unref(value);
  // Without the answer the fonts are most likely in anyway: print rather than fail.
  start_printing(job);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* job = static_cast<PrintJob*>(data);
  if (job->over || job->printing) return;
  webkit_web_view_call_async_javascript_function(view, "await document.fonts.ready; return true;", -1, nullptr,
                                                 nullptr, nullptr, nullptr, on_fonts_ready, job);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  finish(static_cast<PrintJob*>(data), Error{error && error->message ? error->message : "the document did not load"});
  return TRUE;
}

gboolean on_timeout(gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  job->timeout = 0;
  finish(job, Error{"printing did not finish in time"});
  return G_SOURCE_REMOVE;
}

// The printed document may hold links; it never goes anywhere else.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && g_str_has_prefix(uri, "about:")) return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void GtkPdfPrinter::use_context(WebKitWebContext* context) {
  context_.reset(context ? WEBKIT_WEB_CONTEXT(g_object_ref(context)) : nullptr);
}

void GtkPdfPrinter::print_html(const std::string& html, const std::string& path, exporting::PrintDone done) {
  auto* job = new PrintJob;  // freed by destroy_job once finished
  job->path = path;
  job->done = std::move(done);
  GtkWidget* view_widget = context_ ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), nullptr))
                                    : webkit_web_view_new();
  job->view = WEBKIT_WEB_VIEW(view_widget);
  WebKitSettings* settings = webkit_web_view_get_settings(job->view);
  // The document holds no script of its own; only ours runs, to wait for the fonts.
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_print_backgrounds(settings, TRUE);
  job->window = gtk_offscreen_window_new();
  // About the width of an A4 page at 96 dots per inch, so that the layout matches the print.
  gtk_window_set_default_size(GTK_WINDOW(job->window), 794, 1123);
  gtk_container_add(GTK_CONTAINER(job->window), view_widget);
  gtk_widget_show_all(job->window);
  g_signal_connect(view_widget, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_widget, "load-changed", G_CALLBACK(on_load_changed), job);
  g_signal_connect(view_widget, "load-failed", G_CALLBACK(on_load_failed), job);
  job->timeout = g_timeout_add_seconds(kPrintLimitSeconds, on_timeout, job);
  webkit_web_view_load_html(job->view, html.c_str(), "about:blank");
}

}  // namespace velumen::shell::gtk
