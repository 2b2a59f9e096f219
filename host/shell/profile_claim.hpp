#pragma once
// One running program per profile. The tab cache is one value per profile, so a second window
// would overwrite the first one's unsaved text: a later start hands its request to the program
// that holds the profile and ends.
#include <functional>
#include <memory>

#include "common/result.hpp"
#include "instance/launch_request.hpp"

namespace velumen::shell {

// Held by the program that owns the profile, for as long as it runs.
class ProfileHolder {
 public:
  virtual ~ProfileHolder() = default;
  // Each request a later start hands over, on the main loop.
  virtual void on_request(std::function<void(instance::LaunchRequest)> handler) = 0;
  // Stops taking requests once the window is gone: later starts wait, then take the profile over.
  // The profile itself stays held until the holder is destroyed.
  virtual void stop_listening() = 0;
};

struct Claim {
  std::unique_ptr<ProfileHolder> holder;  // none when the request went to the running program
  bool handed_over() const { return !holder; }
};

// Takes the profile, or hands `request` to the program that has it. Needs no display.
Result<Claim> claim_profile(const instance::LaunchRequest& request);

}  // namespace velumen::shell
