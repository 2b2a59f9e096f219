#pragma once
// The answer to one call as the page script receives it: {"ok": value} or {"err": text}.
// The shell hands it over as script values, not as JSON text, so a file's text reaches the page
// without being escaped and parsed again.
#include "bridge/dispatcher.hpp"

namespace velumen::bridge {

// Takes the outcome so that a large text moves into the envelope instead of being copied. Every
// string in it is valid UTF-8 afterwards: invalid sequences (a file name in another encoding)
// become U+FFFD, as the page's own decoding would make them.
Json reply_envelope(Outcome outcome);

}  // namespace velumen::bridge
