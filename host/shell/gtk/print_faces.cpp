#include "shell/gtk/print_faces.hpp"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <hb-subset.h>
#include <hb.h>

#include <memory>
#include <string_view>

namespace velumen::shell::gtk {

namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
using PatternPtr = std::unique_ptr<FcPattern, Freer<FcPattern, FcPatternDestroy>>;
using BlobPtr = std::unique_ptr<hb_blob_t, Freer<hb_blob_t, hb_blob_destroy>>;
using FacePtr = std::unique_ptr<hb_face_t, Freer<hb_face_t, hb_face_destroy>>;
using SubsetInputPtr = std::unique_ptr<hb_subset_input_t, Freer<hb_subset_input_t, hb_subset_input_destroy>>;

// fontconfig answers its closest face for any name: only a face that bears the name counts, as
// the engine takes no substitute for a named family.
bool bears_family(FcPattern* match, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
  }
  return false;
}

int integer_of(FcPattern* match, const char* key, int fallback) {
  int value = fallback;
  FcPatternGetInteger(match, key, 0, &value);
  return value;
}

}  // namespace

Result<std::optional<exporting::PrintFace>> FontconfigPrintFaces::face(const std::string& family,
                                                                       exporting::FaceStyle style,
                                                                       const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return Error{"the text is not UTF-8"};
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return Error{"out of memory"};
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, style.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, style.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match || !bears_family(match.get(), family)) return std::optional<exporting::PrintFace>();
  // A bold or italic asked of a family that has none: the engine makes it from the regular face.
  // fontconfig answers the regular face then, marked to be emboldened or slanted, and with the
  // weight or slant asked for: only those marks tell.
  FcBool embolden = FcFalse;
  FcMatrix* slanted = nullptr;
  const bool made_bold = FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden;
  const bool made_italic = FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &slanted) == FcResultMatch;
  if (style.bold && (made_bold || integer_of(match.get(), FC_WEIGHT, FC_WEIGHT_REGULAR) < FC_WEIGHT_DEMIBOLD)) {
    return std::optional<exporting::PrintFace>();
  }
  if (style.italic && (made_italic || integer_of(match.get(), FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN)) {
    return std::optional<exporting::PrintFace>();
  }
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::optional<exporting::PrintFace>();
  const int index = integer_of(match.get(), FC_INDEX, 0);

  BlobPtr blob(hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file)));
  if (!blob) return Error{std::string("cannot read the font file ") + reinterpret_cast<const char*>(file)};
  FacePtr whole(hb_face_create(blob.get(), static_cast<unsigned>(index)));
  SubsetInputPtr input(hb_subset_input_create_or_fail());
  if (!input) return Error{"out of memory"};
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) hb_set_add(unicodes, g_utf8_get_char(p));
  // A PDF is drawn from outlines: the hinting programs are dead weight there.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NO_HINTING);
  FacePtr cut(hb_subset_or_fail(whole.get(), input.get()));
  if (!cut) return Error{std::string("cannot cut the face ") + family};
  BlobPtr bytes(hb_face_reference_blob(cut.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(bytes.get(), &length);
  if (!data || length == 0) return Error{std::string("cannot cut the face ") + family};
  std::string_view head(data, length);
  const bool outlines_in_cff = head.size() >= 4 && head.substr(0, 4) == "OTTO";
  return std::optional<exporting::PrintFace>(
      exporting::PrintFace{outlines_in_cff ? "font/otf" : "font/ttf", std::string(head)});
}

}  // namespace velumen::shell::gtk
