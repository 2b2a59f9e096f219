#pragma once
// The faces a printed page is drawn with, cut down to the characters it shows. The web engine's
// PDF embeds every face it draws with whole: megabytes for one CJK face, once per page or so.
#include <optional>
#include <string>

#include "common/result.hpp"

namespace velumen::exporting {

struct FaceStyle {
  bool bold = false;
  bool italic = false;
};

struct PrintFace {
  std::string content_type;  // font/ttf or font/otf
  std::string bytes;
};

class PrintFaces {
 public:
  virtual ~PrintFaces() = default;
  // The installed face of `family` in `style` holding only the characters of `text` (UTF-8).
  // Nothing when no face of that family is installed, or none in that style but the regular one
  // (the engine then draws the style from the regular face). Called off the UI thread.
  virtual Result<std::optional<PrintFace>> face(const std::string& family, FaceStyle style,
                                                const std::string& text) = 0;
};

// "regular", "bold", "italic" or "bold-italic"; nothing for any other text.
std::optional<FaceStyle> parse_face_style(const std::string& text);

}  // namespace velumen::exporting
