/*
 * Binds the page's file commands to handlers that answer through a Reply. Commands that already
 * have a path do their disk work in a background task and answer from there. Opening, and saving
 * without a path, go first to the UI thread for the dialog, and its callback then starts the same
 * kind of background task. Such work outlives the handler that began it, so tasks hold their own
 * copies of paths and replies, while the runner and the dialogs are held by reference.
 */
#include "files/file_commands.hpp"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "files/command_helpers.hpp"
#include "files/file_io.hpp"
#include "files/read_and_decode.hpp"
#include "files/resolve_path.hpp"

namespace velumen::files {
namespace {

using bridge::Args;
using bridge::Json;
using bridge::Outcome;
using bridge::Reply;

// Built once on first use and then shared, so the returned reference stays valid for later
// dialogs.
const FileFilter& markdown_filter() {
  static const FileFilter filter{"Markdown", {"md", "markdown", "txt"}};
  return filter;
}

// Handed to save_proposal as the fallback. A missing name is passed there as an empty string,
// which cannot be a file name, so this one is proposed instead.
constexpr const char* kDefaultSaveName = "untitled.md";

// The five keys are present in both cases, with null for whatever was not given. After a cancelled
// dialog all five are null, so a caller can tell a cancel from an empty file, whose content is an
// empty string.
Json open_record(std::optional<std::string> path, std::optional<DecodedText> decoded) {
  Json record = Json::object();
  record["path"] = path ? Json(std::move(*path)) : Json(nullptr);
  record["content"] = decoded ? Json(std::move(decoded->text)) : Json(nullptr);
  record["encoding"] = decoded ? Json(std::string(decoded->encoding)) : Json(nullptr);
  record["replaced"] = decoded ? Json(decoded->replaced) : Json(nullptr);
  record["nuls"] = decoded ? Json(decoded->nuls) : Json(nullptr);
  return record;
}

void open_file(TaskRunner& runner, Dialogs& dialogs, const Reply& reply) {
  // The task may run after this function has returned, so `reply` is captured by copy; a reference
  // to the parameter could dangle.
  runner.run_on_ui([&runner, &dialogs, reply] {
    or_answer_error(reply, [&] {
      dialogs.choose_file_to_open(markdown_filter(), [&runner, reply](std::optional<std::string> path) {
        // Cancelling is an ordinary answer and not an error: the record comes back with nulls.
        if (!path) {
          answer(reply, [] { return open_record(std::nullopt, std::nullopt); });
          return;
        }
        // The dialog may call back after the wrapper around choose_file_to_open has been left, so
        // starting the background work needs a wrapper of its own.
        or_answer_error(reply, [&] {
          answer_in_background(runner, reply, [path = std::move(*path)]() -> Outcome {
            Result<DecodedText> decoded = read_and_decode(path);
            if (!decoded) return Error{decoded.error()};
            return open_record(path, std::move(decoded).value());
          });
        });
      });
    });
  });
}

// Answers the same fields as open_record except the path, which the caller already has. Failure to
// read or decode answers an Error and no partial record.
void open_by_path(TaskRunner& runner, const Args& args, const Reply& reply) {
  answer_in_background(runner, reply, [path = args.text("path")]() -> Outcome {
    Result<DecodedText> decoded = read_and_decode(path);
    if (!decoded) return Error{decoded.error()};
    Json record = Json::object();
    record["content"] = std::move(decoded->text);
    record["encoding"] = std::string(decoded->encoding);
    record["replaced"] = decoded->replaced;
    record["nuls"] = decoded->nuls;
    return record;
  });
}

// Passes on the decoded text alone; a caller that needs the encoding, `replaced` or `nuls` has to
// use open_by_path.
void read_file(TaskRunner& runner, const Args& args, const Reply& reply) {
  answer_in_background(runner, reply, [path = args.text("path")]() -> Outcome {
    Result<DecodedText> decoded = read_and_decode(path);
    if (!decoded) return Error{decoded.error()};
    return Json(std::move(decoded->text));
  });
}

// Both ways of saving end here. The content is shared, so passing it through the dialog and task
// closures copies a pointer and not the whole document. The answer is the path written, which is
// how the page learns what the user chose in the dialog.
void write_and_answer(TaskRunner& runner, std::string path, std::shared_ptr<const std::string> content,
                      const Reply& reply) {
  answer_in_background(runner, reply, [path = std::move(path), content]() -> Outcome {
    if (auto error = save_text_file(path, *content)) return *error;
    return Json(path);
  });
}

void save_file(TaskRunner& runner, Dialogs& dialogs, const Args& args, const Reply& reply) {
  // The text outlives this call: it is written later, on another thread.
  auto content = std::make_shared<const std::string>(args.text("content"));
  const std::optional<std::string>& name = args.optional_text("name");
  // Worked out before the UI task is queued, because `args` is only borrowed for this call and
  // must not be read from the later closure.
  SaveProposal proposal = save_proposal(args.optional_text("near"), name.value_or(""), kDefaultSaveName);
  // A given path skips the dialog and is written directly. Only an absent path asks the user: an
  // empty string still counts as given and goes on to the write.
  if (const std::optional<std::string>& path = args.optional_text("path")) {
    write_and_answer(runner, *path, std::move(content), reply);
    return;
  }
  runner.run_on_ui([&runner, &dialogs, reply, content, proposal = std::move(proposal)] {
    or_answer_error(reply, [&] {
      dialogs.choose_file_to_save(
          markdown_filter(), proposal,
          [&runner, reply, content](std::optional<std::string> path) {
            // Null means that nothing was written; a string answer means that the save finished.
            if (!path) {
              answer(reply, [] { return Json(nullptr); });
              return;
            }
            or_answer_error(reply, [&] { write_and_answer(runner, std::move(*path), content, reply); });
          });
    });
  });
}

// Has no error answer: a file that is missing or cannot be examined gives exists false with zero
// time and length, as stat_file reports it.
void file_stat(TaskRunner& runner, const Args& args, const Reply& reply) {
  answer_in_background(runner, reply, [path = args.text("path")]() -> Outcome {
    const FileStat stat = stat_file(path);
    Json record = Json::object();
    record["exists"] = stat.exists;
    record["mtime_ms"] = stat.mtime_ms;
    record["len"] = stat.len;
    return record;
  });
}

void resolve(TaskRunner& runner, const Args& args, const Reply& reply) {
  answer_in_background(runner, reply, [path = args.text("path")]() -> Outcome {
    Result<std::string> resolved = resolve_path(path);
    if (!resolved) return Error{resolved.error()};
    return Json(std::move(resolved).value());
  });
}

// The user's home folder, for showing paths under it shortened; empty when it cannot be told.
std::string home_folder() {
  // Only an absolute HOME is accepted. An unset, empty or relative value falls through to the
  // password database.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  // getpwuid returns storage that a later call may overwrite, so the folder is copied into the
  // returned string at once.
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

}  // namespace

void register_file_commands(bridge::Dispatcher& dispatcher, TaskRunner& runner, Dialogs& dialogs) {
  using bridge::Param;
  using bridge::ParamKind;
  dispatcher.add({"open_file", {},
                  guarded([&runner, &dialogs](const Args&, const Reply& reply) {
                    open_file(runner, dialogs, reply);
                  })});
  dispatcher.add({"open_by_path", {Param{"path", ParamKind::String}},
                  guarded([&runner](const Args& args, const Reply& reply) {
                    open_by_path(runner, args, reply);
                  })});
  dispatcher.add({"read_file", {Param{"path", ParamKind::String}},
                  guarded([&runner](const Args& args, const Reply& reply) {
                    read_file(runner, args, reply);
                  })});
  // Only `content` is required. `name` and `near` shape the dialog's proposal and have no effect
  // on a save that comes with a path.
  dispatcher.add({"save_file",
                  {Param{"path", ParamKind::OptionalString}, Param{"content", ParamKind::String},
                   Param{"name", ParamKind::OptionalString}, Param{"near", ParamKind::OptionalString}},
                  guarded([&runner, &dialogs](const Args& args, const Reply& reply) {
                    save_file(runner, dialogs, args, reply);
                  })});
  dispatcher.add({"file_stat", {Param{"path", ParamKind::String}},
                  guarded([&runner](const Args& args, const Reply& reply) {
                    file_stat(runner, args, reply);
                  })});
  dispatcher.add({"home_folder", {},
                  guarded([&runner](const Args&, const Reply& reply) {
                    // Done in the background because the password lookup may have to consult a
                    // directory service and wait for it.
                    answer_in_background(runner, reply, []() -> Outcome { return Json(home_folder()); });
                  })});
  dispatcher.add({"resolve_path", {Param{"path", ParamKind::String}},
                  guarded([&runner](const Args& args, const Reply& reply) {
                    resolve(runner, args, reply);
                  })});
}

}  // namespace velumen::files
