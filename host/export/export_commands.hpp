#pragma once
// The export commands: read_picture (a local picture as data for the exported page),
// print_face (an installed face cut down to a printed page's characters), export_html and
// export_pdf (the page's export document, written where the user chooses).
#include "bridge/dispatcher.hpp"
#include "common/task_runner.hpp"
#include "export/pdf_printer.hpp"
#include "export/print_faces.hpp"
#include "files/dialogs.hpp"

namespace velumen::exporting {

// The name the save dialog proposes: `name` with its last extension replaced by `extension`;
// a name that is empty or holds a path separator gives "untitled" with the extension.
std::string export_file_name(const std::string& name, const std::string& extension);

// Registers the commands; `runner`, `dialogs`, `printer` and `faces` must outlive the dispatcher.
void register_export_commands(bridge::Dispatcher& dispatcher, TaskRunner& runner, files::Dialogs& dialogs,
                              PdfPrinter& printer, PrintFaces& faces);

}  // namespace velumen::exporting
