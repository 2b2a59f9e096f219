/*
 * Checks that launch requests pushed into the queue reach the page through a bridge command, which
 * hands over all waiting requests as one array and leaves the queue empty.
 */
#include "instance/launch_queue.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velumen::instance {
namespace {

bridge::Json take_through(const bridge::Dispatcher& dispatcher) {
  std::vector<bridge::Outcome> answers;
  dispatcher.dispatch_message(R"({"command":"take_launch_requests","args":{}})",
                              [&answers](bridge::Outcome outcome) { answers.push_back(std::move(outcome)); });
  // The answer must have arrived by the time dispatching returns, since no task runner is
  // involved.
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers.at(0)) << answers.at(0).error();
  return answers.at(0).value();
}

TEST(LaunchQueue, ThePageTakesEachRequestOnceInTheOrderTheyCame) {
  LaunchQueue queue;
  bridge::Dispatcher dispatcher;
  register_launch_commands(dispatcher, queue);
  // Nothing waiting gives an empty array, not null or an error.
  EXPECT_EQ(take_through(dispatcher), bridge::Json::array());

  queue.push({"/a.md", "/b.md"}, false);
  queue.push({}, true);
  EXPECT_EQ(take_through(dispatcher).dump(),
            R"([{"files":["/a.md","/b.md"],"redirected":false},{"files":[],"redirected":true}])");
  EXPECT_EQ(take_through(dispatcher), bridge::Json::array());
}

}  // namespace
}  // namespace velumen::instance
