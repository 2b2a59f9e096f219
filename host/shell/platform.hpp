#pragma once
// The platform layer: everything that needs the windowing system and the web view lives behind
// this interface, so the rest of the host stays plain C++.
#include <memory>

#include "app_config.hpp"
#include "assets/asset_table.hpp"
#include "bridge/dispatcher.hpp"
#include "common/result.hpp"
#include "common/task_runner.hpp"
#include "files/dialogs.hpp"

namespace velumen::shell {

class Platform {
 public:
  // Connects to the display; fails when there is none.
  static Result<std::unique_ptr<Platform>> create();
  virtual ~Platform() = default;

  virtual TaskRunner& tasks() = 0;
  virtual files::Dialogs& dialogs() = 0;

  // Creates the main window with its web view and runs until the window is closed.
  // Fails when the window or the web view cannot be created.
  virtual Result<bool> run(const bridge::Dispatcher& dispatcher,
                           const assets::AssetTable& assets) = 0;
};

}  // namespace velumen::shell
