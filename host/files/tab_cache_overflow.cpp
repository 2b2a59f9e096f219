/*
 * Keeps one text in a file in a given folder and lets the page write, read, delete or rename it
 * through four bridge commands. A command's handler passes its work to the task runner, and the
 * reply carries null, the text or an error. The handlers share one constant Place, from which both
 * file paths are built. No content is cached between calls, so each command works on what the disk
 * holds when it runs.
 */
#include "files/tab_cache_overflow.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "files/command_helpers.hpp"
#include "files/decoders.hpp"
#include "files/file_io.hpp"

namespace velumen::files {
namespace {

struct Place {
  std::string folder;
  std::string file() const { return folder + "/" + kTabCacheOverflowName; }
  std::string unreadable() const { return folder + "/" + kUnreadableOverflowName; }
};

Outcome write_overflow(const Place& place, const std::string& content) {
  std::error_code made;
  // A folder that already exists leaves `made` clear, so repeated writes pass through here.
  std::filesystem::create_directories(place.folder, made);
  if (made) return Error{os_error_text(made.value())};
  if (auto error = save_text_file(place.file(), content)) return *error;
  return Json(nullptr);
}

Outcome read_overflow(const Place& place) {
  struct stat info;
  // ENOENT, which a missing folder gives too, is answered with null, so the page can tell "no
  // file" from an empty text. After any other stat failure the read below decides the answer.
  if (::stat(place.file().c_str(), &info) != 0 && errno == ENOENT) return Json(nullptr);
  Result<std::string> bytes = read_whole_file(place.file(), kNoSizeLimit);
  if (!bytes) return Error{bytes.error()};
  // Written as UTF-8 only: anything else is damage, not text to guess at.
  if (!is_well_formed_utf8(*bytes)) return Error{"the file is not valid UTF-8"};
  return Json(std::move(bytes).value());
}

// A file that is already gone is what the caller wanted.
Outcome done_unless_failed(int result) {
  // errno still belongs to the remove or rename that the caller ran as this call's argument; a
  // library call placed before this test could overwrite it.
  if (result != 0 && errno != ENOENT) return Error{os_error_text(errno)};
  return Json(nullptr);
}

Outcome remove_overflow(const Place& place) {
  return done_unless_failed(std::remove(place.file().c_str()));
}

Outcome set_aside_overflow(const Place& place) {
  // A rename replaces an unreadable file set aside earlier, so only the latest one is kept.
  return done_unless_failed(std::rename(place.file().c_str(), place.unreadable().c_str()));
}

using Body = Outcome (*)(const Place&, const std::string& content);

// Queues `body` in the background; a failure before it is queued still answers the call.
bridge::Handler in_background(TaskRunner& runner, std::shared_ptr<const Place> place, Body body) {
  // The runner is held by reference and must outlive the handler, while `place` is shared with the
  // handler and its queued work.
  return [&runner, place = std::move(place), body](const Args& args, const Reply& reply) {
    try {
      // The text outlives this call: it is written later, on another thread.
      auto content = std::make_shared<const std::string>(args.text("content"));
      answer_in_background(runner, reply, [place, body, content] { return body(*place, *content); });
    } catch (...) {
      answer(reply, [] { return Outcome(Error{std::string(kOutOfMemory)}); });
    }
  };
}

}  // namespace

void register_tab_cache_overflow_commands(bridge::Dispatcher& dispatcher, TaskRunner& runner,
                                          std::string folder) {
  using bridge::Param;
  using bridge::ParamKind;
  auto place = std::make_shared<const Place>(Place{std::move(folder)});
  // The lambdas capture nothing, which lets them convert to the plain function pointer Body.
  dispatcher.add({"write_tab_cache_overflow", {Param{"content", ParamKind::String}},
                  in_background(runner, place, [](const Place& at, const std::string& content) {
                    return write_overflow(at, content);
                  })});
  dispatcher.add({"read_tab_cache_overflow", {},
                  in_background(runner, place, [](const Place& at, const std::string&) {
                    return read_overflow(at);
                  })});
  dispatcher.add({"remove_tab_cache_overflow", {},
                  in_background(runner, place, [](const Place& at, const std::string&) {
                    return remove_overflow(at);
                  })});
  dispatcher.add({"set_aside_tab_cache_overflow", {},
                  in_background(runner, place, [](const Place& at, const std::string&) {
                    return set_aside_overflow(at);
                  })});
}

}  // namespace velumen::files
