#pragma once
// The file commands: open_file, open_by_path, read_file, save_file, file_stat and resolve_path.
// Each answers within kFileWorkBound, whatever the file system does.
#include "bridge/dispatcher.hpp"
#include "common/task_runner.hpp"
#include "files/dialogs.hpp"

namespace velumen::files {

// Registers the commands; `runner` and `dialogs` must outlive the dispatcher.
void register_file_commands(bridge::Dispatcher& dispatcher, TaskRunner& runner, Dialogs& dialogs);

}  // namespace velumen::files
