#pragma once
// Turns a self-contained HTML document into a PDF file through the web engine's printing.
// Implemented by the shell; called on the UI thread, and calls back there, once.
#include <functional>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace velumen::exporting {

// Nothing on success, else the error text.
using PrintDone = std::function<void(std::optional<Error>)>;

class PdfPrinter {
 public:
  virtual ~PdfPrinter() = default;
  // Writes the PDF to `path` (created or replaced); the caller moves it into place.
  virtual void print_html(const std::string& html, const std::string& path, PrintDone done) = 0;
};

}  // namespace velumen::exporting
