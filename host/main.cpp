// velumen lite: the host process. It builds its fixed configuration, opens the one main window
// and answers the page's commands until the window is closed. Command-line arguments are ignored.
#include <cstdio>
#include <cstdlib>

#include "assets/asset_table.hpp"
#include "bridge/dispatcher.hpp"
#include "files/file_commands.hpp"
#include "shell/platform.hpp"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "velumen lite: the application failed while running: %s\n", why.c_str());
  return EXIT_FAILURE;
}

}  // namespace

int main() {
  using namespace velumen;
  auto platform = shell::Platform::create();
  if (!platform) return fail(platform.error());

  bridge::Dispatcher dispatcher;
  files::register_file_commands(dispatcher, (*platform)->tasks(), (*platform)->dialogs());
  const assets::AssetTable assets(assets::embedded_assets());

  auto ran = (*platform)->run(dispatcher, assets);
  if (!ran) return fail(ran.error());
  return EXIT_SUCCESS;
}
