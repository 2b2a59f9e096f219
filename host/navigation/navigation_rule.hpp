#pragma once
// What the window does when something asks it to go to an address: it never leaves its page.
#include <string_view>

namespace velumen::navigation {

enum class Verdict {
  Stay,         // the page itself (loading, reloading, a jump to an anchor): let it happen
  OpenOutside,  // a web or mail link the user followed: the system's browser opens it
  Refuse,       // anything else: the page stays as it is
};

struct Request {
  std::string_view uri;
  std::string_view page_address;  // the address of the program's page, without a fragment
  bool new_window = false;
  bool user_gesture = false;
};

Verdict judge(const Request& request);

}  // namespace velumen::navigation
