/*
 * Answers four page commands: two hand a picture or a font face to the page as a content type with
 * Base64 data, and two write the page's HTML to a file the user picks, as it stands or printed to
 * PDF. Arguments are read while the command is being handled and copied into the closures that run
 * later. Dialogs are opened on the UI thread, while reading and saving go to the background. Each
 * path ends in the reply: a value, null for a cancelled dialog or a face not found, or an error.
 */
#include "export/export_commands.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "common/base64.hpp"
#include "files/command_helpers.hpp"
#include "files/file_io.hpp"
#include "local_files/local_file_server.hpp"

namespace velumen::exporting {
namespace {

using files::answer;
using files::Args;
using files::guarded;
using files::Json;
using files::or_answer_error;
using files::Outcome;
using files::Reply;

// Returned by reference from a static, because ask_target keeps only a reference to the filter in
// a task that may run after the caller has returned.
const files::FileFilter& html_filter() {
  static const files::FileFilter filter{"HTML", {"html", "htm"}};
  return filter;
}

const files::FileFilter& pdf_filter() {
  static const files::FileFilter filter{"PDF", {"pdf"}};
  return filter;
}

// An unknown style is answered before any background work starts. After that there are three
// outcomes: an error from the lookup, null when the lookup worked but found no face, or a record
// with the face's type and data.
void print_face(TaskRunner& runner, PrintFaces& faces, const Args& args, const Reply& reply) {
  const auto style = parse_face_style(args.text("style"));
  if (!style) {
    answer(reply, [&]() -> Outcome { return Error{"unknown face style " + args.text("style")}; });
    return;
  }
  // The strings are copied because args is only borrowed for this call, but faces is held by
  // reference and used on a background thread, so it must outlive the task.
  files::answer_in_background(runner, reply, [&faces, family = args.text("family"), style = *style,
                                              text = args.text("text")]() -> Outcome {
    auto found = faces.face(family, style, text);
    if (!found) return Error{found.error()};
    if (!*found) return Json(nullptr);
    Json record = Json::object();
    record["type"] = (*found)->content_type;
    record["data"] = base64_encode((*found)->bytes);
    return record;
  });
}

void read_picture(TaskRunner& runner, const Args& args, const Reply& reply) {
  files::answer_in_background(runner, reply, [path = args.text("path")]() -> Outcome {
    auto picture = local_files::read_picture(path);
    if (!picture) return Error{picture.error()};
    Json record = Json::object();
    record["type"] = picture->content_type;
    record["data"] = base64_encode(picture->bytes);
    return record;
  });
}

// The document's own name with the export's extension, in the document's folder.
files::SaveProposal proposal_for(const Args& args, const std::string& extension) {
  const std::string name = export_file_name(args.text("name"), extension);
  return files::save_proposal(args.optional_text("near"), name, name);
}

// Asks where to write, on the UI thread; `chosen` runs with the path, a cancel answers null.
template <typename Chosen>
void ask_target(TaskRunner& runner, files::Dialogs& dialogs, const files::FileFilter& filter,
                files::SaveProposal proposal, const Reply& reply, Chosen chosen) {
  // Everything the task needs is captured by value except dialogs and filter, which must still
  // exist when the UI thread gets to it.
  runner.run_on_ui([&dialogs, &filter, reply, proposal = std::move(proposal), chosen = std::move(chosen)] {
    or_answer_error(reply, [&] {
      dialogs.choose_file_to_save(filter, proposal, [reply, chosen](std::optional<std::string> path) {
        if (!path) {
          answer(reply, [] { return Json(nullptr); });
          return;
        }
        // The callback has its own guard because the dialog may call it after the outer one has
        // already returned.
        or_answer_error(reply, [&] { chosen(std::move(*path)); });
      });
    });
  });
}

void export_html(TaskRunner& runner, files::Dialogs& dialogs, const Args& args, const Reply& reply) {
  // The text is shared through a pointer, so copying the nested callbacks doesn't copy a whole
  // document each time.
  auto html = std::make_shared<const std::string>(args.text("html"));
  ask_target(runner, dialogs, html_filter(), proposal_for(args, "html"), reply,
             [&runner, reply, html](std::string path) {
               files::answer_in_background(runner, reply, [html, path = std::move(path)]() -> Outcome {
                 if (auto error = files::save_text_file(path, *html)) return *error;
                 return Json(path);
               });
             });
}

// A fresh empty file for the printer to fill; removed again in every case.
Result<std::string> make_scratch_pdf() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = "/tmp";
  std::string name = (folder / "velumen-export-XXXXXX.pdf").string();
  // mkstemps replaces the six X characters inside name itself and creates the file, so the name is
  // unique. The 4 is the length of ".pdf", the suffix it must leave alone. The descriptor is
  // closed at once because only the path is passed on.
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return Error{files::os_error_text(errno)};
  ::close(fd);
  return name;
}

void export_pdf(TaskRunner& runner, files::Dialogs& dialogs, PdfPrinter& printer, const Args& args,
                const Reply& reply) {
  auto html = std::make_shared<const std::string>(args.text("html"));
  ask_target(runner, dialogs, pdf_filter(), proposal_for(args, "pdf"), reply,
             [&runner, &printer, reply, html](std::string path) {
               // Made only after a path has been chosen, so a cancelled dialog leaves no scratch
               // file behind.
               auto scratch = make_scratch_pdf();
               if (!scratch) {
                 answer(reply, [&]() -> Outcome { return Error{scratch.error()}; });
                 return;
               }
               printer.print_html(*html, *scratch, [&runner, reply, scratch = *scratch, path](std::optional<Error> failed) {
                 or_answer_error(reply, [&] {
                   auto move_into_place = [scratch, path, failed = std::move(failed)]() -> Outcome {
                     // The printed file is moved into place as a save writes: never half a PDF.
                     Result<Json> outcome = Json(path);
                     // The first failure decides the answer: printing, then reading the scratch
                     // file, then saving. The branches set outcome instead of returning, so that
                     // each of them reaches the unlink below.
                     if (failed) {
                       outcome = *failed;
                     } else if (auto bytes = files::read_whole_file(scratch, files::kNoSizeLimit); !bytes) {
                       outcome = Error{bytes.error()};
                     } else if (auto error = files::save_text_file(path, *bytes)) {
                       outcome = *error;
                     }
                     ::unlink(scratch.c_str());
                     return outcome;
                   };
                   files::answer_in_background(runner, reply, std::move(move_into_place));
                 });
               });
             });
}

}  // namespace

// Matches whole, case-sensitive names; "italic-bold" or "Bold" gives nullopt, which print_face
// turns into an error.
std::optional<FaceStyle> parse_face_style(const std::string& text) {
  if (text == "regular") return FaceStyle{};
  if (text == "bold") return FaceStyle{.bold = true};
  if (text == "italic") return FaceStyle{.italic = true};
  if (text == "bold-italic") return FaceStyle{.bold = true, .italic = true};
  return std::nullopt;
}

// Swaps the last extension for the export's: "notes.md" becomes "notes.html", and "a.b.md" becomes
// "a.b.html". A name that is empty, "." or "..", or that holds a slash or backslash, becomes
// "untitled", so the result is always a single path segment.
std::string export_file_name(const std::string& name, const std::string& extension) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name == "." || name == "..") {
    return "untitled." + extension;
  }
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return stem + "." + extension;
}

// The handlers keep references to runner, dialogs, printer and faces, so these must live as long
// as the dispatcher can still run a command.
void register_export_commands(bridge::Dispatcher& dispatcher, TaskRunner& runner, files::Dialogs& dialogs,
                              PdfPrinter& printer, PrintFaces& faces) {
  using bridge::Param;
  using bridge::ParamKind;
  // The names declared here must match those the handler reads from args, as a command may ask
  // only for parameters it declared.
  dispatcher.add({"read_picture", {Param{"path", ParamKind::String}},
                  guarded([&runner](const Args& args, const Reply& reply) { read_picture(runner, args, reply); })});
  dispatcher.add({"print_face",
                  {Param{"family", ParamKind::String}, Param{"style", ParamKind::String},
                   Param{"text", ParamKind::String}},
                  guarded([&runner, &faces](const Args& args, const Reply& reply) {
                    print_face(runner, faces, args, reply);
                  })});
  dispatcher.add({"export_html",
                  {Param{"html", ParamKind::String}, Param{"name", ParamKind::String},
                   Param{"near", ParamKind::OptionalString}},
                  guarded([&runner, &dialogs](const Args& args, const Reply& reply) {
                    export_html(runner, dialogs, args, reply);
                  })});
  dispatcher.add({"export_pdf",
                  {Param{"html", ParamKind::String}, Param{"name", ParamKind::String},
                   Param{"near", ParamKind::OptionalString}},
                  guarded([&runner, &dialogs, &printer](const Args& args, const Reply& reply) {
                    export_pdf(runner, dialogs, printer, args, reply);
                  })});
}

}  // namespace velumen::exporting
