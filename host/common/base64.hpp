#pragma once
// Standard Base64 with padding: pictures travel to the page inside JSON text.
#include <optional>
#include <string>
#include <string_view>

namespace velumen {

std::string base64_encode(std::string_view bytes);

}  // namespace velumen

namespace velumen {

// The bytes of standard Base64 text (padding optional); nullopt for any other character or a
// length that no encoding gives.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace velumen
