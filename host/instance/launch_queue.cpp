/*
 * Gathers launch requests as JSON under a mutex, so that one thread may add them while another
 * takes the whole backlog.
 */
#include "instance/launch_queue.hpp"

#include <utility>

namespace velumen::instance {

void LaunchQueue::push(std::vector<std::string> files, bool redirected) {
  bridge::Json request = bridge::Json::object();
  request["files"] = std::move(files);
  request["redirected"] = redirected;
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(request));
}

bridge::Json LaunchQueue::take() {
  std::lock_guard lock(mutex_);
  // The swap happens under one lock, so a request is handed out exactly once, in this batch or a
  // later one.
  return std::exchange(waiting_, bridge::Json::array());
}

void register_launch_commands(bridge::Dispatcher& dispatcher, LaunchQueue& queue) {
  dispatcher.add({kTakeLaunchRequests, {}, [&queue](const bridge::Args&, bridge::Reply reply) {
                    reply(queue.take());
                  }});
}

}  // namespace velumen::instance
