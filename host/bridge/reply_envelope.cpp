/*
 * Builds the one-key record that answers a call, then walks the finished tree and repairs its text
 * values in place.
 */
#include "bridge/reply_envelope.hpp"

#include <utility>

#include "files/decoders.hpp"

namespace velumen::bridge {
namespace {

void repair_strings(Json& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    // Well-formed text stays where it is; only a malformed string pays for a decoded copy.
    if (!files::is_well_formed_utf8(text)) text = files::decode_utf8(text);
    return;
  }
  if (value.is_structured()) {
    for (auto& item : value) repair_strings(item);
  }
}

}  // namespace

Json reply_envelope(Outcome outcome) {
  Json envelope = Json::object();
  if (outcome.ok()) {
    envelope["ok"] = std::move(outcome).value();
  } else {
    envelope["err"] = outcome.error();
  }
  repair_strings(envelope);
  return envelope;
}

}  // namespace velumen::bridge
