#pragma once
// Files named at start and requests from later starts, kept until the page takes them with the
// bridge command `take_launch_requests`. The page asks once after start-up, and again whenever
// the host tells it that more have come.
#include <mutex>
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"

namespace velumen::instance {

class LaunchQueue {
 public:
  // `redirected`: the request came from a later start that was sent to this window.
  void push(std::vector<std::string> files, bool redirected);

  // [{"files": [...], "redirected": bool}, ...], oldest first; the queue is empty afterwards.
  bridge::Json take();

 private:
  std::mutex mutex_;
  bridge::Json waiting_ = bridge::Json::array();
};

inline constexpr const char* kTakeLaunchRequests = "take_launch_requests";

// Adds `take_launch_requests` (no arguments). The queue must outlive the dispatcher's use.
void register_launch_commands(bridge::Dispatcher& dispatcher, LaunchQueue& queue);

}  // namespace velumen::instance
