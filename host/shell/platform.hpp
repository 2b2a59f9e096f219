#pragma once
// The platform layer: everything that needs the windowing system and the web view lives behind
// this interface, so the rest of the host stays plain C++.
#include <memory>
#include <string>

#include "app_config.hpp"
#include "assets/asset_table.hpp"
#include "bridge/dispatcher.hpp"
#include "common/result.hpp"
#include "common/task_runner.hpp"
#include "export/pdf_printer.hpp"
#include "export/print_faces.hpp"
#include "files/dialogs.hpp"

namespace velumen::shell {

class Platform {
 public:
  // Connects to the display; fails when there is none.
  static Result<std::unique_ptr<Platform>> create();
  virtual ~Platform() = default;

  virtual TaskRunner& tasks() = 0;
  virtual files::Dialogs& dialogs() = 0;
  virtual exporting::PdfPrinter& pdf_printer() = 0;
  virtual exporting::PrintFaces& print_faces() = 0;
  // The program's own data folder (the web view's profile lives there too); it may not exist yet.
  virtual std::string data_folder() const = 0;

  // Creates the main window with its web view and runs until the window is closed.
  // Fails when the window or the web view cannot be created.
  virtual Result<bool> run(const bridge::Dispatcher& dispatcher,
                           const assets::AssetTable& assets) = 0;

  // Brings the main window to the front for a later start; `startup_id` is that start's
  // launcher notification, or empty. Does nothing before the window exists or once it is gone.
  virtual void present(const std::string& startup_id) = 0;

  // Marks the window once the page reports that it has drawn its first document, for scripts
  // that take a picture of it.
  virtual void mark_page_shown() = 0;

  // Tells the page that launch requests wait to be taken (the command `take_launch_requests`).
  virtual void announce_launch_requests() = 0;
};

}  // namespace velumen::shell
