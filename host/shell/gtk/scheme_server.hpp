#pragma once
#include <webkit2/webkit2.h>

#include "assets/asset_table.hpp"
#include "common/task_runner.hpp"

namespace velumen::shell::gtk {

// Serves the page's files from the embedded table and local pictures under the asset host.
void register_scheme_server(WebKitWebContext* context, const assets::AssetTable& assets,
                            TaskRunner& tasks);

// The address of the page the main window loads.
std::string page_address();

// The program's own page origin, with its closing slash.
std::string page_origin();

// Whether an address belongs to the program's own page origin.
bool is_own_page(const char* uri);

}  // namespace velumen::shell::gtk
