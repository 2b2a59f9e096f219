// The page reader: a library the web engine loads into the process that runs the page. It gives
// the program's own page a function that reads and decodes a file there, with the file service's
// own read-and-decode, so a long text is made into a script string where it is used instead of
// travelling from the program to the page as a script value (10 MB took 30–40 ms that way).
//
// __velumenReadDecoded(path) answers a promise of {content, encoding, replaced, nuls}, or rejects
// with the same plain error text the commands give, within the same bound. The read runs on a
// worker thread; the answer is made on the page's thread.
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "files/file_io.hpp"
#include "files/read_and_decode.hpp"

namespace {

using velumen::Error;
using velumen::Result;
using velumen::files::DecodedText;

constexpr const char* kFunctionName = "__velumenReadDecoded";

// The program's page origin, handed over by the program when it loads this library.
std::string g_page_origin;

// Owned by its task. The promise's settling functions are let go on the page's thread, once the
// promise is settled: by the read, or by the bound when the read hangs (the late read is dropped).
struct ReadJob {
  std::string path;
  Result<DecodedText> result = Error{"the file was not read"};
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
  guint bound = 0;  // the timeout source, while it waits
};

void reject_with(ReadJob* job, const std::string& text) {
  JSCValue* outcome = jsc_value_function_call(job->reject, G_TYPE_STRING, text.c_str(), G_TYPE_NONE);
  if (outcome) g_object_unref(outcome);
  g_clear_object(&job->resolve);
  g_clear_object(&job->reject);
}

gboolean give_up(gpointer data) {
  auto* job = static_cast<ReadJob*>(g_task_get_task_data(G_TASK(data)));
  job->bound = 0;
  if (job->reject) reject_with(job, std::string(velumen::files::kNoResponse));
  return G_SOURCE_REMOVE;
}

void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<ReadJob*>(data);
  try {
    job->result = velumen::files::read_and_decode(job->path);
  } catch (const std::exception& error) {
    job->result = Error{error.what()};
  } catch (...) {
    job->result = Error{"the file could not be read"};
  }
  g_task_return_boolean(task, TRUE);
}

void answer(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
  if (job->bound) g_source_remove(job->bound);  // its hold on the task goes with it
  job->bound = 0;
  if (!job->resolve) return;  // answered by the bound already
  JSCContext* context = jsc_value_get_context(job->resolve);
  JSCValue* outcome = nullptr;
  if (job->result) {
    // The string takes the text's bytes as they are; the engine makes its own string from them.
    auto* text = new std::string(std::move(job->result->text));
    GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                               [](gpointer owned) { delete static_cast<std::string*>(owned); }, text);
    JSCValue* content = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    const std::string encoding(job->result->encoding);
    JSCValue* label = jsc_value_new_string(context, encoding.c_str());
    JSCValue* replaced = jsc_value_new_number(context, static_cast<double>(job->result->replaced));
    JSCValue* nuls = jsc_value_new_number(context, static_cast<double>(job->result->nuls));
    JSCValue* record = jsc_value_new_object(context, nullptr, nullptr);
    jsc_value_object_set_property(record, "content", content);
    jsc_value_object_set_property(record, "encoding", label);
    jsc_value_object_set_property(record, "replaced", replaced);
    jsc_value_object_set_property(record, "nuls", nuls);
    outcome = jsc_value_function_call(job->resolve, JSC_TYPE_VALUE, record, G_TYPE_NONE);
    g_object_unref(record);
    g_object_unref(nuls);
    g_object_unref(replaced);
    g_object_unref(label);
    g_object_unref(content);
  } else {
    reject_with(job, job->result.error());
    return;
  }
  if (outcome) g_object_unref(outcome);
  g_clear_object(&job->resolve);
  g_clear_object(&job->reject);
}

void keep_settlers(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* job = static_cast<ReadJob*>(data);
  job->resolve = JSC_VALUE(g_object_ref(resolve));
  job->reject = JSC_VALUE(g_object_ref(reject));
}

// The path exactly as the page gave it, or nothing when it cannot name a file as given: not a
// string, a string with a lone surrogate (its UTF-8 would name another file) or one with a NUL
// (the system would read the shorter path before it).
std::optional<std::string> exact_path(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  JSCValue* well_formed = jsc_value_object_invoke_method(value, "isWellFormed", G_TYPE_NONE);
  const bool whole = well_formed && jsc_value_to_boolean(well_formed);
  if (well_formed) g_object_unref(well_formed);
  if (!whole) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string path(data ? data : "", size);
  g_bytes_unref(bytes);
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

JSCValue* read_decoded(JSCValue* argument, gpointer) {
  JSCContext* context = jsc_context_get_current();
  auto job = std::make_unique<ReadJob>();
  std::optional<std::string> path = exact_path(argument);
  JSCValue* executor = jsc_value_new_function(context, nullptr, G_CALLBACK(keep_settlers), job.get(), nullptr,
                                              G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* constructor = jsc_context_get_value(context, "Promise");
  JSCValue* promise = jsc_value_constructor_call(constructor, JSC_TYPE_VALUE, executor, G_TYPE_NONE);
  g_object_unref(constructor);
  g_object_unref(executor);
  if (!job->resolve || !job->reject) {
    g_clear_object(&job->resolve);
    g_clear_object(&job->reject);
    return promise;
  }
  if (!path) {
    // The host's text for a path it refuses.
    reject_with(job.get(), velumen::files::os_error_text(EINVAL));
    return promise;
  }
  job->path = std::move(*path);
  GTask* task = g_task_new(nullptr, nullptr, answer, nullptr);
  ReadJob* owned = job.release();
  g_task_set_task_data(task, owned, [](gpointer data) { delete static_cast<ReadJob*>(data); });
  owned->bound = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, velumen::files::kFileWorkBound.count(), give_up,
                                            g_object_ref(task), g_object_unref);
  g_task_run_in_thread(task, read_in_thread);
  g_object_unref(task);
  return promise;
}

void offer_reader(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  // Only the program's own page reads files; it never navigates elsewhere, but be sure.
  if (g_page_origin.empty() || !uri || !g_str_has_prefix(uri, g_page_origin.c_str())) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  // The argument comes as a script value: as a C string it would end at a NUL.
  JSCValue* function = jsc_value_new_function(context, kFunctionName, G_CALLBACK(read_decoded), nullptr, nullptr,
                                              JSC_TYPE_VALUE, 1, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kFunctionName, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                                const GVariant* user_data) {
  if (user_data && g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE_STRING)) {
    g_page_origin = g_variant_get_string(const_cast<GVariant*>(user_data), nullptr);
  }
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(offer_reader), nullptr);
}
