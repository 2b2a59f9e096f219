#include "navigation/navigation_rule.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velumen::navigation {
namespace {

constexpr std::string_view kPage = "velumen://localhost/index.html";

struct Case {
  std::string_view uri;
  bool new_window;
  bool user_gesture;
  Verdict verdict;
};

TEST(NavigationRule, TheWindowNeverLeavesItsPage) {
  const std::vector<Case> cases{
      // The page itself, and jumps within it.
      {kPage, false, false, Verdict::Stay},
      {"velumen://localhost/index.html#heading", false, true, Verdict::Stay},
      {"velumen://localhost/index.html#", false, false, Verdict::Stay},
      // The page loaded again after its process died, marked so, by the host or a reload.
      {"velumen://localhost/index.html?recovered=1", false, false, Verdict::Stay},
      {"velumen://localhost/index.html?recovered=1#heading", false, true, Verdict::Stay},
      {"velumen://localhost/index.html?recovered=2", false, false, Verdict::Refuse},
      {"velumen://localhost/index.html?recovered=1&x=1", false, false, Verdict::Refuse},
      {"velumen://localhost/index.htmlrecovered=1", false, false, Verdict::Refuse},
      {"velumen://localhost/index.html?recovered=1", true, true, Verdict::Refuse},
      // A relative link resolves against the page: another address of its own scheme.
      {"velumen://localhost/chapter2.md", false, true, Verdict::Refuse},
      {"velumen://localhost/index.html?x=1", false, true, Verdict::Refuse},
      {"velumen://localhost/index.htmlx", false, true, Verdict::Refuse},
      {"velumen://localhost/", false, true, Verdict::Refuse},
      {"velumen://asset.localhost/%2Fetc%2Fpasswd", false, true, Verdict::Refuse},
      // Not even the page itself in a second window.
      {kPage, true, true, Verdict::Refuse},
      // Web and mail links the user followed go to the system's browser, in any letter case.
      {"https://example.com/a", false, true, Verdict::OpenOutside},
      {"HTTP://example.com/", false, true, Verdict::OpenOutside},
      {"mailto:someone@example.com", true, true, Verdict::OpenOutside},
      // A script cannot launch them.
      {"https://example.com/a", false, false, Verdict::Refuse},
      {"mailto:someone@example.com", true, false, Verdict::Refuse},
      // Other schemes and things that only look like them stay refused.
      {"file:///etc/passwd", false, true, Verdict::Refuse},
      {"javascript:alert(1)", false, true, Verdict::Refuse},
      {"about:blank", false, true, Verdict::Refuse},
      {"data:text/html,<p>x</p>", false, true, Verdict::Refuse},
      {"httpsx://example.com", false, true, Verdict::Refuse},
      {"1http://example.com", false, true, Verdict::Refuse},
      {" https://example.com", false, true, Verdict::Refuse},
      {"chapter2.md", false, true, Verdict::Refuse},
      {"", false, true, Verdict::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge({.uri = c.uri, .page_address = kPage, .new_window = c.new_window, .user_gesture = c.user_gesture}),
              c.verdict)
        << c.uri << (c.new_window ? " (new window)" : "") << (c.user_gesture ? " (user)" : " (script)");
  }
}

}  // namespace
}  // namespace velumen::navigation
