#pragma once
// Command dispatch: exact names, typed named arguments, exactly one answer per call.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace velumen::bridge {

// Records keep their keys in the order they were written.
using Json = nlohmann::ordered_json;

enum class ParamKind {
  String,          // a JSON string, required
  OptionalString,  // a JSON string, null, or absent (both mean none)
};

struct Param {
  std::string name;
  ParamKind kind;
};

class Args {
 public:
  void set(std::string name, std::optional<std::string> value);
  // The argument's text; a command asks only for parameters it declared.
  const std::string& text(std::string_view name) const;
  const std::optional<std::string>& optional_text(std::string_view name) const;

 private:
  std::map<std::string, std::optional<std::string>, std::less<>> values_;
};

using Outcome = Result<Json>;

// May be called from any thread; the first call answers, later calls are ignored.
using Reply = std::function<void(Outcome)>;

using Handler = std::function<void(const Args&, Reply)>;

struct Command {
  std::string name;
  std::vector<Param> params;
  Handler handler;
};

class Dispatcher {
 public:
  void add(Command command);

  // Decodes the arguments and runs the command; a bad name or argument is answered at once.
  void dispatch(std::string_view name, const Json& args, Reply reply) const;

  // A call as the page sends it: {"command": name, "args": {...}}. A long text argument may come
  // beside the message instead of inside it (`name`, `text`), which spares escaping and parsing
  // it; it takes the place of any argument of that name in the message.
  struct TextArgument {
    std::string name;
    std::string text;
  };
  void dispatch_message(std::string_view message, Reply reply,
                        std::optional<TextArgument> beside = std::nullopt) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Wraps a reply so that it answers exactly once: a second call is dropped, and a reply
// that is destroyed without being called answers with an error instead of leaving the page waiting.
Reply answer_once(Reply reply);

std::string missing_command_error(std::string_view name);
std::string argument_error(std::string_view param, std::string_view command, std::string_view why);

}  // namespace velumen::bridge
