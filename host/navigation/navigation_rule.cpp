#include "navigation/navigation_rule.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "bridge/page_facilities.hpp"

namespace velumen::navigation {

namespace {

// The scheme of an absolute address, lower-cased; empty when the text has none.
std::string scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(uri[i]);
    const bool allowed = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!allowed) return {};
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  return scheme;
}

bool is_the_page(std::string_view uri, std::string_view page_address) {
  const std::string_view address = uri.substr(0, uri.find('#'));
  if (address == page_address) return true;
  // The page loaded again after its process died carries one mark, and nothing else.
  const std::string_view query = address.substr(std::min(address.size(), page_address.size()));
  return address.starts_with(page_address) && query.starts_with('?') && query.substr(1) == bridge::kRecoveredQuery;
}

}  // namespace

Verdict judge(const Request& request) {
  if (!request.new_window && is_the_page(request.uri, request.page_address)) return Verdict::Stay;
  static constexpr std::array<std::string_view, 3> kOutside{"http", "https", "mailto"};
  // Only what the user followed goes to the browser: a script cannot launch programs.
  if (request.user_gesture) {
    const std::string scheme = scheme_of(request.uri);
    for (auto known : kOutside) {
      if (scheme == known) return Verdict::OpenOutside;
    }
  }
  return Verdict::Refuse;
}

}  // namespace velumen::navigation
