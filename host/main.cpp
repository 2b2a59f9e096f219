// velumen lite: the host process. It reads its command line, hands the files to a window already
// running on the same profile or opens the one main window itself, and answers the page's
// commands until the window is closed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "assets/asset_table.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/page_facilities.hpp"
#include "export/export_commands.hpp"
#include "files/file_commands.hpp"
#include "files/pictures.hpp"
#include "files/tab_cache_overflow.hpp"
#include "instance/launch_arguments.hpp"
#include "instance/launch_queue.hpp"
#include "shell/platform.hpp"
#include "shell/profile_claim.hpp"

namespace {

// Puts the reason on stderr and returns the exit status, so main can end with `return fail(...)`
// in one step.
int fail(const std::string& why) {
  std::fprintf(stderr, "velumen lite: the application failed while running: %s\n", why.c_str());
  return EXIT_FAILURE;
}

// Empty when the working folder is gone; relative file names are then refused.
std::string working_folder() {
  // Passing an error code makes current_path report a missing folder through it instead of
  // throwing.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

// The launcher's start-up notification, which the running window completes when it is asked.
std::string startup_id() {
  // The first name that is set wins. A variable that is set but empty counts as not set, so the
  // search goes on to the next.
  for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
    if (const char* id = std::getenv(name); id && *id) return id;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velumen;
  const std::string program = argc > 0 ? argv[0] : "velumen-lite";
  // Skips the program's own name. With an argc of 0 the offset is 0 as well, so both ends of the
  // range meet and the list is empty.
  auto parsed = instance::parse_arguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                                          working_folder());
  // A bad command line ends with status 2, which a caller can tell from the EXIT_FAILURE of
  // fail().
  if (!parsed) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), parsed.error().c_str(), program.c_str());
    return 2;
  }
  // Help and version are answered before the profile is claimed, so asking for them neither
  // disturbs a running window nor opens one.
  if (parsed->action == instance::LaunchArguments::Action::help) {
    std::fputs(instance::usage_text(program).c_str(), stdout);
    return EXIT_SUCCESS;
  }
  if (parsed->action == instance::LaunchArguments::Action::version) {
    std::fputs(instance::version_text().c_str(), stdout);
    return EXIT_SUCCESS;
  }

  const instance::LaunchRequest request{parsed->files, startup_id()};
  auto claim = shell::claim_profile(request);
  if (!claim) return fail(claim.error());
  // Leaving before the platform is created keeps a second start from opening a window of its own.
  if (claim->handed_over()) return EXIT_SUCCESS;

  auto platform = shell::Platform::create();
  if (!platform) return fail(platform.error());

  instance::LaunchQueue launches;
  // Queued before the listener below is installed, so this start's files come ahead of those from
  // later requests.
  if (!request.files.empty()) launches.push(request.files, /*redirected=*/false);
  // The callback refers to locals of main, so it must not run after they are gone. The files are
  // pushed before the announcement, so that whoever reacts to it finds them in the queue.
  claim->holder->on_request([&launches, &platform](instance::LaunchRequest later) {
    launches.push(std::move(later.files), /*redirected=*/true);
    (*platform)->present(later.startup_id);
    (*platform)->announce_launch_requests();
  });

  bridge::Dispatcher dispatcher;
  files::register_file_commands(dispatcher, (*platform)->tasks(), (*platform)->dialogs());
  exporting::register_export_commands(dispatcher, (*platform)->tasks(), (*platform)->dialogs(),
                                      (*platform)->pdf_printer(), (*platform)->print_faces());
  files::register_picture_commands(dispatcher, (*platform)->tasks());
  files::register_tab_cache_overflow_commands(dispatcher, (*platform)->tasks(), (*platform)->data_folder());
  instance::register_launch_commands(dispatcher, launches);
  dispatcher.add({bridge::kPageShownCommand, {}, [&platform](const bridge::Args&, bridge::Reply reply) {
                    (*platform)->mark_page_shown();
                    reply(bridge::Json(nullptr));
                  }});
  const assets::AssetTable assets(assets::embedded_assets());

  auto ran = (*platform)->run(dispatcher, assets);
  // Stops on a failed run too, hence before `ran` is checked. The claim was declared before the
  // platform and the queue and so is destroyed after them; a request arriving in between would
  // reach dead objects.
  claim->holder->stop_listening();
  if (!ran) return fail(ran.error());
  return EXIT_SUCCESS;
}
