#pragma once
// Pictures pasted into a document, kept as PNG files beside it in "<name>.assets/".
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "common/result.hpp"
#include "common/task_runner.hpp"

namespace velumen::files {

inline constexpr std::size_t kMaxPictureBytes = std::size_t{64} << 20;

// "20270103-193012" for that local time.
std::string picture_stem(const std::tm& local);

// The PNG signature followed by an IHDR chunk: what every PNG file starts with.
bool is_png(std::string_view bytes);

// "<folder of document>/<document's name without extension>.assets"; an error text for a path
// that names no file in a folder (relative, ending in "/", or with "." or ".." in it).
Result<std::string> assets_folder_of(const std::string& document);

// Writes `png` into the assets folder of `document` (created when missing) as "<stem>.png",
// "<stem>-2.png"... whichever is free: a file that is there is never replaced, and the new one
// appears whole or not at all. Refuses bytes that are not PNG and an assets folder that leads
// out of the document's folder. Answers the path written.
Result<std::string> save_pasted_picture(const std::string& document, std::string_view png, const std::tm& local);

// save_picture {document, content: the picture as Base64}: the path written, in the background.
void register_picture_commands(bridge::Dispatcher& dispatcher, TaskRunner& runner);

}  // namespace velumen::files
