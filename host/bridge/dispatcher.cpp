/*
 * Turns a JSON command call into a handler call and a single reply. dispatch_message parses the
 * message and places any text carried beside it among the arguments; dispatch then finds the
 * command, checks its declared parameters and passes the decoded values on. Each path wraps the
 * reply with answer_once, so refusals and handler answers share one gate.
 */
#include "bridge/dispatcher.hpp"

#include <atomic>
#include <utility>

namespace velumen::bridge {

void Args::set(std::string name, std::optional<std::string> value) {
  values_.insert_or_assign(std::move(name), std::move(value));
}

const std::optional<std::string>& Args::optional_text(std::string_view name) const {
  static const std::optional<std::string> none;
  auto it = values_.find(name);
  return it == values_.end() ? none : it->second;
}

// An absent, null or empty value all read as "" here; optional_text tells an empty string from the
// other two.
const std::string& Args::text(std::string_view name) const {
  static const std::string empty;
  const auto& value = optional_text(name);
  return value ? *value : empty;
}

std::string missing_command_error(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string argument_error(std::string_view param, std::string_view command, std::string_view why) {
  return "invalid argument `" + std::string(param) + "` for command `" + std::string(command) +
         "`: " + std::string(why);
}

namespace {

const char* json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: return "nothing";
    // Signed, unsigned and floating-point values are separate kinds in the library and share this
    // name.
    default: return "a number";
  }
}

struct OnceState {
  Reply reply;
  std::atomic<bool> answered{false};

  void answer(Outcome outcome) {
    // exchange sets the flag and returns its old value in one step, so of two threads answering
    // together only one sees false and replies.
    if (!answered.exchange(true)) reply(std::move(outcome));
  }
  ~OnceState() {
    // Runs when the last copy of the wrapped reply goes, so a handler that drops it unanswered
    // still gives the caller an error.
    if (!answered.exchange(true)) reply(Error{"the command ended without an answer"});
  }
};

}  // namespace

Reply answer_once(Reply reply) {
  // Copies of the returned function share this state, so an answer through one silences the
  // others.
  auto state = std::make_shared<OnceState>();
  state->reply = std::move(reply);
  return [state](Outcome outcome) { state->answer(std::move(outcome)); };
}

void Dispatcher::add(Command command) {
  // The name is copied first because the command itself is moved into the map. Adding a name again
  // replaces the earlier command.
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

void Dispatcher::dispatch(std::string_view name, const Json& args, Reply reply) const {
  Reply once = answer_once(std::move(reply));
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    once(Error{missing_command_error(name)});
    return;
  }
  const Command& command = found->second;
  // A call without arguments counts as an empty object.
  static const Json empty_object = Json::object();
  const Json& object = args.is_null() ? empty_object : args;
  if (!object.is_object()) {
    once(Error{"invalid arguments for command `" + command.name + "`: expected an object, got " +
               json_type_name(object)});
    return;
  }
  Args decoded;
  for (const Param& param : command.params) {
    auto it = object.find(param.name);
    const bool absent = it == object.end();
    // Null counts as absent only for an optional parameter; a required one given null is refused
    // below as "expected a string, got null".
    if (param.kind == ParamKind::OptionalString && (absent || it->is_null())) {
      decoded.set(param.name, std::nullopt);
      continue;
    }
    if (absent) {
      once(Error{argument_error(param.name, command.name, "missing key `" + param.name + "`")});
      return;
    }
    if (!it->is_string()) {
      once(Error{argument_error(param.name, command.name,
                                std::string("expected a string, got ") + json_type_name(*it))});
      return;
    }
    decoded.set(param.name, it->get<std::string>());
  }
  command.handler(decoded, std::move(once));
}

void Dispatcher::dispatch_message(std::string_view message, Reply reply,
                                  std::optional<TextArgument> beside) const {
  Json call = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (call.is_discarded() || !call.is_object() || !call.contains("command") ||
      !call["command"].is_string()) {
    answer_once(std::move(reply))(Error{"malformed command call"});
    return;
  }
  static const Json none;
  auto args = call.find("args");
  if (beside) {
    // The text needs an object to go into. Replacing args can leave the old iterator stale, hence
    // the second find.
    if (args == call.end() || args->is_null()) {
      call["args"] = Json::object();
      args = call.find("args");
    }
    // Arguments that are not an object are refused by dispatch, text or no text.
    if (args->is_object()) (*args)[beside->name] = std::move(beside->text);
  }
  dispatch(call["command"].get<std::string>(), args == call.end() ? none : *args, std::move(reply));
}

}  // namespace velumen::bridge
