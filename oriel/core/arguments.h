#pragma once

#include "oriel/core/expected.h"
#include "oriel/core/invoke.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oriel {

// Why one named argument could not be decoded. message() gives the text that the call is
// rejected with: "invalid args `" + key + "` for command `" + command + "`: " + reason.
struct ArgumentError {
    std::string key;
    std::string command;
    std::string reason;

    std::string message() const;
};

// Describes a JSON value the way argument errors name what they found: "null",
// "boolean `true`", "integer `42`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const Json& value);

// The shell's argument decoder. Each function reads the member `key` of the call's argument
// body; `command` is the name used in error texts; `expectation` names the expected type
// ("a borrowed string" for the shell's own string arguments).
class Arguments {
  public:
    // The decoder keeps its own body, so it can outlive the call it was made from.
    Arguments(InvokeBody body, std::string command)
        : body_(std::move(body)), command_(std::move(command)) {}

    Expected<std::string, ArgumentError>
    required_string(std::string_view key, std::string_view expectation = "a borrowed string") const;
    // Missing or null gives std::nullopt.
    Expected<std::optional<std::string>, ArgumentError>
    optional_string(std::string_view key, std::string_view expectation = "a borrowed string") const;
    // A required JSON member of any type.
    Expected<Json, ArgumentError> required_value(std::string_view key) const;
    // A required array of strings; `sequence_expectation` is used when the value is not an
    // array, `element_expectation` for an element that is not a string.
    Expected<std::vector<std::string>, ArgumentError>
    required_string_list(std::string_view key, std::string_view sequence_expectation,
                         std::string_view element_expectation) const;

    ArgumentError invalid_type(std::string_view key, const Json& found,
                               std::string_view expectation) const;

  private:
    Expected<const Json*, ArgumentError> member(std::string_view key) const;

    InvokeBody body_;
    std::string command_;
};

} // namespace oriel
