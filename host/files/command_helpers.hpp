#pragma once
// How a command body answers: every failure, an exception or running out of memory included,
// becomes the call's error answer; nothing escapes into a task runner.
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "bridge/dispatcher.hpp"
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

// Wraps a command body so that a failure before any work is queued still answers the call.
template <typename Body>
bridge::Handler guarded(Body body) {
  return [body = std::move(body)](const Args& args, Reply reply) {
    or_answer_error(reply, [&] { body(args, reply); });
  };
}

}  // namespace velumen::files
