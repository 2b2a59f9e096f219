#pragma once
// How a command body answers: every failure, an exception or running out of memory included,
// becomes the call's error answer; nothing escapes into a task runner.
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "bridge/dispatcher.hpp"
#include "common/task_runner.hpp"
#include "files/file_io.hpp"

namespace velumen::files {

using bridge::Args;
using bridge::Json;
using bridge::Outcome;
using bridge::Reply;

inline void answer_error(const Reply& reply, std::string text) noexcept {
  try {
    reply(Error{std::move(text)});
  } catch (...) {  // the reply guard answers for us once the last copy is dropped
  }
}

// Runs `step`; if it throws, the call is answered with the failure. Nothing may escape into a
// task runner, and the page must hear back even when memory runs out halfway.
template <typename Step>
inline void or_answer_error(const Reply& reply, Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
  } catch (const std::bad_alloc&) {
    answer_error(reply, std::string(kOutOfMemory));
  } catch (const std::exception& error) {
    answer_error(reply, error.what());
  } catch (...) {
    answer_error(reply, "unexpected failure");
  }
}

// Answers with what `work` gives.
template <typename Work>
inline void answer(const Reply& reply, Work&& work) noexcept {
  or_answer_error(reply, [&] { reply(std::forward<Work>(work)()); });
}

namespace detail {

// One call's answer, given by whichever comes first: its work or the bound.
class BoundedAnswer {
 public:
  explicit BoundedAnswer(Reply reply) : reply_(std::move(reply)) {}
  bool given() const { return given_.load(); }
  void give(Outcome outcome) noexcept {
    if (given_.exchange(true)) return;
    try {
      reply_(std::move(outcome));
    } catch (...) {  // the reply guard answers for us once the last copy is dropped
    }
  }

 private:
  Reply reply_;
  std::atomic<bool> given_{false};
};

}  // namespace detail

// Runs `work` (which gives an Outcome) in the background and answers with it. Work that has not
// finished within kFileWorkBound (a hung network mount) is answered with kNoResponse instead,
// and what it gives later is dropped: the call is answered exactly once either way. Work that
// has not even started by then is not started at all.
template <typename Work>
void answer_in_background(TaskRunner& runner, const Reply& reply, Work work) {
  auto pending = std::make_shared<detail::BoundedAnswer>(reply);
  // The timer holds the answer only while the work does, so a finished call is let go at once.
  std::weak_ptr<detail::BoundedAnswer> waiting = pending;
  runner.run_in_background([pending, work = std::move(work)]() mutable {
    if (pending->given()) return;
    answer([&pending](Outcome outcome) { pending->give(std::move(outcome)); }, work);
  });
  runner.run_on_ui_after(kFileWorkBound, [waiting] {
    if (auto late = waiting.lock()) late->give(Error{std::string(kNoResponse)});
  });
}

// Wraps a command body so that a failure before any work is queued still answers the call.
template <typename Body>
bridge::Handler guarded(Body body) {
  return [body = std::move(body)](const Args& args, Reply reply) {
    or_answer_error(reply, [&] { body(args, reply); });
  };
}

}  // namespace velumen::files
