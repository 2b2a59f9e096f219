#pragma once
// Everything the host is configured with is fixed here at build time.
#include <string_view>

namespace velumen::config {

struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view description;
  std::string_view application_id;  // names the web view's data folder and the icon
  std::string_view automation_name;  // the name a WebDriver session asks for
};

struct MainWindow {
  std::string_view label;
  std::string_view page;  // path in the front-end table
  std::string_view title;
  int width, height;          // initial inner size, logical pixels
  int min_width, min_height;  // the inner area never gets smaller
};

inline constexpr Identity kIdentity{
    "velumen lite", "1.1.1", "A dual-pane WYSIWYG Markdown editor", VELUMEN_APP_ID, "velumen-lite"};

inline constexpr MainWindow kMainWindow{"main", "/index.html", "velumen lite", 1200, 800, 800, 600};

// The page's own origin and the host name of local-file addresses under the same scheme.
inline constexpr std::string_view kScheme = "velumen";
inline constexpr std::string_view kPageHost = "localhost";

// Automation (for the end-to-end tests) is allowed only when this variable is "1".
inline constexpr const char* kAutomationVariable = "VELUMEN_AUTOMATION";

}  // namespace velumen::config
