/*
 * Pins down how a window's size, optional position and maximised flag survive as text and are
 * fitted to a screen. Parsing yields no geometry without a usable size, while fitting adjusts the
 * size and keeps, shifts or drops the position.
 */
#include "window/window_geometry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velumen::window {
namespace {

TEST(WindowGeometry, ReadsBackWhatItWrites) {
  // The pair covers a negative coordinate, a missing position and both flag values.
  for (const WindowGeometry& geometry : {WindowGeometry{1000, 700, Point{40, -3}, false},
                                         WindowGeometry{900, 650, std::nullopt, true}}) {
    EXPECT_EQ(parse_geometry(format_geometry(geometry)), geometry) << format_geometry(geometry);
  }
}

TEST(WindowGeometry, ReadsWhatItCanAndRefusesTextWithoutASize) {
  struct Case {
    std::string text;
    std::optional<WindowGeometry> expected;
  };
  // Line order and a final newline don't matter. The width 8OO ends in letters, and a carriage
  // return also spoils a number, so both texts are refused.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"width=800\n", std::nullopt},
      {"width=0\nheight=600\n", std::nullopt},
      {"width=8OO\nheight=600\n", std::nullopt},
      {"height=600\nwidth=800", WindowGeometry{800, 600, std::nullopt, false}},
      // Half a position is none; an unknown line and a bad flag are skipped.
      {"width=800\nheight=600\nx=5\ncolour=blue\nmaximised=yes\n", WindowGeometry{800, 600, std::nullopt, false}},
      {"width=800\r\nheight=600\n", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_geometry(text), expected) << text;
}

TEST(WindowGeometry, FitsTheScreenAndTheMinimum) {
  const Area screen{0, 0, 1600, 1000};
  struct Case {
    WindowGeometry kept, fitted;
  };
  // At x 1200 a width of 1000 would end at 2200, so x becomes 1600 - 1000 = 600; likewise y
  // becomes 300. A corner at x -400 loses its position although 600 columns would still show.
  const std::vector<Case> cases = {
      {{1000, 700, Point{100, 50}, false}, {1000, 700, Point{100, 50}, false}},
      {{500, 300, std::nullopt, false}, {800, 600, std::nullopt, false}},
      {{3000, 2000, Point{10, 10}, true}, {1600, 1000, Point{0, 0}, true}},
      // Hanging over the right edge: moved back in.
      {{1000, 700, Point{1200, 500}, false}, {1000, 700, Point{600, 300}, false}},
      // On a monitor that is gone: left to the window manager.
      {{1000, 700, Point{2500, 100}, false}, {1000, 700, std::nullopt, false}},
      {{1000, 700, Point{-400, 100}, false}, {1000, 700, std::nullopt, false}},
  };
  for (const auto& [kept, fitted] : cases) {
    EXPECT_EQ(fit_geometry(kept, screen, 800, 600), fitted) << format_geometry(kept);
  }
}

}  // namespace
}  // namespace velumen::window
