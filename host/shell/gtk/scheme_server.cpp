/*
 * Answers the web view's requests for the program's own URI scheme. on_request parses the address
 * and chooses by host: the page host is served at once from the embedded table, the asset host is
 * read on a background thread and answered back on the UI thread, and other hosts get a 404. Each
 * path ends in answer, which finishes the request. Server holds plain pointers, so the asset table
 * and the task runner must outlive the registration.
 */
#include "shell/gtk/scheme_server.hpp"

#include <memory>
#include <optional>
#include <string>

#include "app_config.hpp"
#include "local_files/local_file_server.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace velumen::shell::gtk {

namespace {

struct Server {
  const assets::AssetTable* assets;
  TaskRunner* tasks;
};

void answer(WebKitURISchemeRequest* request, std::optional<assets::ServedFile> file) {
  if (!file) {
    GObjectPtr<GInputStream> empty(g_memory_input_stream_new());
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(empty.get(), 0));
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
    return;
  }
  // Taken before the move below, after which file->bytes no longer holds the content.
  const gsize size = file->bytes.size();
  auto* owned = hand_to_c<std::string>(std::move(file->bytes));  // freed with the stream's bytes
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), size, free_from_c<std::string>, owned);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream keeps its own reference to the bytes, so the string stays alive until the stream
  // lets go.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_content_type(response.get(), file->content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* server = static_cast<const Server*>(data);
  // The encoded flag leaves percent escapes in the path as written, so "/a%20b" stays "/a%20b". An
  // address that fails to parse gives null and ends as a 404.
  GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr));
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  if (!host) {
    answer(request, std::nullopt);
    return;
  }
  std::string path = g_uri_get_path(uri.get());
  if (host == config::kPageHost) {
    if (path.empty() || path == "/") path = std::string(config::kMainWindow.page);
    // Page paths carry no escapes; an escaped one simply is not in the table.
    answer(request, server->assets->serve(path));
    return;
  }
  if (host == local_files::kAssetHost) {
    // Reading a picture may be slow; the request is finished later on the UI thread.
    g_object_ref(request);
    // The reference taken above keeps the request alive across both thread hops, and the UI task
    // drops it only after answering.
    server->tasks->run_in_background([server, request, path] {
      auto file = local_files::serve_address(path);
      server->tasks->run_on_ui([request, file = std::move(file)]() mutable {
        answer(request, std::move(file));
        g_object_unref(request);
      });
    });
    return;
  }
  answer(request, std::nullopt);
}

}  // namespace

// The page path follows the host directly, so it must begin with a slash.
std::string page_address() {
  return std::string(config::kScheme) + "://" + std::string(config::kPageHost) +
         std::string(config::kMainWindow.page);
}

std::string page_origin() {
  return std::string(config::kScheme) + "://" + std::string(config::kPageHost) + "/";
}

bool is_own_page(const char* uri) {
  if (!uri) return false;
  const std::string origin = page_origin();
  return std::string_view(uri).substr(0, origin.size()) == origin;
}

void register_scheme_server(WebKitWebContext* context, const assets::AssetTable& assets,
                            TaskRunner& tasks) {
  auto* server = hand_to_c<Server>(Server{&assets, &tasks});
  webkit_web_context_register_uri_scheme(
      context, std::string(config::kScheme).c_str(), on_request, server,
      free_from_c<Server>);
}

}  // namespace velumen::shell::gtk
