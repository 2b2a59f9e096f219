#pragma once
// The main window's size, position and maximised state as kept between runs: a few lines of
// "key=value" text in the program's data folder.
#include <optional>
#include <string>
#include <string_view>

namespace velumen::window {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<Point> position;  // absent where the window manager places the window
  bool maximised = false;
  bool operator==(const WindowGeometry&) const = default;
};

// An area of the screen in its own pixels, such as a monitor's work area.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

std::string format_geometry(const WindowGeometry& geometry);

// Nothing when the text holds no usable size; unknown lines and bad numbers are skipped.
std::optional<WindowGeometry> parse_geometry(std::string_view text);

// Within the screen and not below the minimum; a position that would put the window's top-left
// corner off the screen is dropped, so a monitor that has gone away leaves no window out of sight.
WindowGeometry fit_geometry(WindowGeometry geometry, const Area& screen, int min_width, int min_height);

}  // namespace velumen::window
