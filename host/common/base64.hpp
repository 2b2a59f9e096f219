#pragma once
// Standard Base64 with padding: pictures travel to the page inside JSON text.
#include <string>
#include <string_view>

namespace velumen {

std::string base64_encode(std::string_view bytes);

}  // namespace velumen
