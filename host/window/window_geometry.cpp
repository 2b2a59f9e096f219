/*
 * Turns a window geometry into "key=value" lines and back, and fits a stored geometry to a screen
 * area. Parsing checks that the size is positive but knows nothing of screens, so a parsed
 * geometry goes through fit_geometry before it is applied. The functions share no state and touch
 * no files.
 */
#include "window/window_geometry.hpp"

#include <algorithm>
#include <charconv>
#include <map>

namespace velumen::window {

namespace {

std::optional<int> number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number in int range: "-5" passes, while "", "12px" and
  // "99999999999" give nothing.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string format_geometry(const WindowGeometry& geometry) {
  std::string text = "width=" + std::to_string(geometry.width) + "\nheight=" + std::to_string(geometry.height) + "\n";
  if (geometry.position) {
    text += "x=" + std::to_string(geometry.position->x) + "\ny=" + std::to_string(geometry.position->y) + "\n";
  }
  text += std::string("maximised=") + (geometry.maximised ? "1" : "0") + "\n";
  return text;
}

std::optional<WindowGeometry> parse_geometry(std::string_view text) {
  std::map<std::string, int, std::less<>> values;
  while (!text.empty()) {
    // A last line without a newline ends at the end of the text: npos is cut down to the size
    // here, and end + 1 below.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // The last good value of a repeated key wins: "width=800" followed by "width=abc" stays 800.
    if (auto value = number(line.substr(equals + 1))) values[std::string(line.substr(0, equals))] = *value;
  }
  const auto width = values.find("width");
  const auto height = values.find("height");
  if (width == values.end() || height == values.end() || width->second <= 0 || height->second <= 0) {
    return std::nullopt;
  }
  WindowGeometry geometry{width->second, height->second, std::nullopt, false};
  const auto x = values.find("x");
  const auto y = values.find("y");
  if (x != values.end() && y != values.end()) geometry.position = Point{x->second, y->second};
  const auto maximised = values.find("maximised");
  geometry.maximised = maximised != values.end() && maximised->second == 1;
  return geometry;
}

WindowGeometry fit_geometry(WindowGeometry geometry, const Area& screen, int min_width, int min_height) {
  // The inner max keeps the upper limit from falling below the minimum: with a screen of 500, a
  // minimum of 600 and a stored 900 the result is 600, wider than the screen.
  geometry.width = std::max(min_width, std::min(geometry.width, std::max(screen.width, min_width)));
  geometry.height = std::max(min_height, std::min(geometry.height, std::max(screen.height, min_height)));
  if (geometry.position) {
    const Point& at = *geometry.position;
    const bool on_screen = at.x >= screen.x && at.y >= screen.y && at.x < screen.x + screen.width &&
                           at.y < screen.y + screen.height;
    if (!on_screen) {
      geometry.position.reset();
    } else {
      // Keep the whole window on the screen where it fits.
      geometry.position->x = std::max(screen.x, std::min(at.x, screen.x + screen.width - geometry.width));
      // On a screen from 0 to 1080, a window 600 high at y 700 moves up to 480. One that is 1200
      // high because of its minimum gives -120, and the outer max puts it at 0, so its top edge
      // stays in view.
      geometry.position->y = std::max(screen.y, std::min(at.y, screen.y + screen.height - geometry.height));
    }
  }
  return geometry;
}

}  // namespace velumen::window
