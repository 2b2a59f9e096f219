#pragma once
#include "export/print_faces.hpp"

namespace velumen::shell::gtk {

// Finds the face the way the web engine does (fontconfig) and cuts it with HarfBuzz's subsetter.
class FontconfigPrintFaces final : public exporting::PrintFaces {
 public:
  Result<std::optional<exporting::PrintFace>> face(const std::string& family, exporting::FaceStyle style,
                                                   const std::string& text) override;
};

}  // namespace velumen::shell::gtk
