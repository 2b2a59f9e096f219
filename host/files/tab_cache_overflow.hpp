#pragma once
// The part of the page's tab cache that local storage refused, kept as one file in the program's
// data folder: written atomically, read back at start-up, set aside when unreadable, removed once
// the whole cache fits in local storage again.
#include <string>

#include "bridge/dispatcher.hpp"
#include "common/task_runner.hpp"

namespace velumen::files {

inline constexpr const char* kTabCacheOverflowName = "tab-cache-overflow.json";
// Where an overflow file the page could not read is kept, so that its text is not lost.
inline constexpr const char* kUnreadableOverflowName = "tab-cache-overflow.unreadable.json";

// Registers write_tab_cache_overflow {content}, read_tab_cache_overflow (the text, or null when
// there is no file), remove_tab_cache_overflow and set_aside_tab_cache_overflow, all in the
// background. `folder` is the program's data folder; it is created when a write needs it.
void register_tab_cache_overflow_commands(bridge::Dispatcher& dispatcher, TaskRunner& runner,
                                          std::string folder);

}  // namespace velumen::files
