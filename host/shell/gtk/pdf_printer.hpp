#pragma once
#include <webkit2/webkit2.h>

#include "export/pdf_printer.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace velumen::shell::gtk {

// Prints through a web view of its own in an offscreen window: no dialog, nothing on screen.
class GtkPdfPrinter final : public exporting::PdfPrinter {
 public:
  // The web context the printing views share with the main view; set once it exists.
  void use_context(WebKitWebContext* context);
  void print_html(const std::string& html, const std::string& path, exporting::PrintDone done) override;

 private:
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace velumen::shell::gtk
