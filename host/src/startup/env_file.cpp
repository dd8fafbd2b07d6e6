#include "startup/env_file.h"

#include "oriel/core/engine_environment.h"
#include "oriel/core/utf8.h"
#include "startup/char_classes.h"
#include "startup/env_candidate.h"
#include "startup/environment_budget.h"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelmarin {
namespace {

using TextResult = oriel::Expected<void, EnvFileError>;
using PathResult = oriel::Expected<std::filesystem::path, EnvFileError>;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

oriel::Unexpected<EnvFileError> io_error(std::string message) {
    return {EnvFileError{EnvFileErrorKind::io, std::move(message), {}, 0}};
}

oriel::Unexpected<EnvFileError> malformed(std::string_view line, std::size_t position) {
    return {EnvFileError{EnvFileErrorKind::malformed_line, {}, std::string(line), position}};
}

oriel::Unexpected<EnvFileError> too_large(std::string_view line) {
    return {EnvFileError{EnvFileErrorKind::environment_full,
                         "the environment would grow too large to start child processes",
                         std::string(line), 0}};
}

// Lines are checked for UTF-8 as they are read, so decoding cannot fail here; should it ever,
// the byte is stepped over so that no loop can stall on it.
char32_t next_character(std::string_view text, std::size_t& position) {
    if (position < text.size()) {
        const oriel::utf8::Decoded decoded = oriel::utf8::decode(text, position);
        if (decoded.valid) {
            position += decoded.length;
            return decoded.value;
        }
    }
    ++position;
    return U'\uFFFD';
}

bool is_white_space(char32_t character) {
    return char_classes::contains(char_classes::white_space, character);
}

bool is_blank(char32_t character) {
    return character == U' ' || character == U'\t';
}

bool is_ascii_letter(char32_t character) {
    return (character >= U'a' && character <= U'z') || (character >= U'A' && character <= U'Z');
}

bool starts_name(char32_t character) {
    return is_ascii_letter(character) || character == U'_';
}

bool continues_name(char32_t character) {
    return starts_name(character) || (character >= U'0' && character <= U'9') || character == U'.';
}

// What a "$NAME" reference runs on over: letters and digits in the Unicode sense. The underscore
// is not one of them.
bool continues_reference(char32_t character) {
    return char_classes::contains(char_classes::alphabetic, character) ||
           char_classes::contains(char_classes::numeric, character);
}

std::size_t skip_white_space(std::string_view text, std::size_t position) {
    while (position < text.size()) {
        std::size_t after = position;
        if (!is_white_space(next_character(text, after))) {
            break;
        }
        position = after;
    }
    return position;
}

std::string_view without_trailing_white_space(std::string_view text) {
    std::size_t end = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        if (!is_white_space(next_character(text, position))) {
            end = position;
        }
    }
    return text.substr(0, end);
}

bool is_comment(std::string_view line) {
    const std::size_t start = skip_white_space(line, 0);
    return start < line.size() && line[start] == '#';
}

std::string_view without_line_end(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
    }
    return line;
}

// The line joiner decides where a logical line ends: inside quotes, or right after a backslash,
// a line break does not end it. It has to agree with other readers of the same files down to the
// odd quirk, so it follows its transition table exactly, rather than the value parser's rules.
enum class JoinState {
    complete,
    after_blank,
    escape,
    single_quoted,
    single_quoted_escape,
    double_quoted,
    double_quoted_escape,
};

struct JoinResult {
    JoinState state = JoinState::complete;
    // Where a comment that ends the logical line starts, if the joiner met one.
    std::optional<std::size_t> comment_start;
};

JoinResult run_joiner(std::string_view line, JoinState state) {
    std::size_t position = 0;
    while (position < line.size()) {
        const std::size_t start = position;
        const char32_t character = next_character(line, position);
        switch (state) {
        case JoinState::complete:
            if (character == U'\\') {
                state = JoinState::escape;
            } else if (character == U'"') {
                state = JoinState::double_quoted;
            } else if (character == U'\'') {
                state = JoinState::single_quoted;
            } else if (character != U'\r' && character != U'\n' && is_white_space(character)) {
                state = JoinState::after_blank;
            }
            break;
        case JoinState::after_blank:
            if (character == U'#') {
                return {state, start};
            } else if (character == U'\\') {
                state = JoinState::escape;
            } else if (character == U'"') {
                state = JoinState::double_quoted;
            } else if (character == U'\'') {
                state = JoinState::single_quoted;
            } else {
                // Also for white space, so that only an odd run of it lets a "#" start a comment.
                state = JoinState::complete;
            }
            break;
        case JoinState::escape:
            state = JoinState::complete;
            break;
        case JoinState::single_quoted:
            if (character == U'\\') {
                state = JoinState::single_quoted_escape;
            } else if (character == U'\'') {
                state = JoinState::complete;
            }
            break;
        case JoinState::single_quoted_escape:
            state = JoinState::single_quoted;
            break;
        case JoinState::double_quoted:
            if (character == U'\\') {
                state = JoinState::double_quoted_escape;
            } else if (character == U'"') {
                state = JoinState::complete;
            }
            break;
        case JoinState::double_quoted_escape:
            state = JoinState::double_quoted;
            break;
        }
    }
    return {state, std::nullopt};
}

// A value as it is built. One that outgrows max_env_value_size keeps only that fact, so that
// neither it nor any value that refers to it is ever set, nor set cut short.
struct Value {
    std::string text;
    bool too_long = false;

    void append(std::string_view piece) {
        if (too_long) {
            return;
        }
        if (piece.size() > max_env_value_size - text.size()) {
            too_long = true;
            std::string().swap(text);
            return;
        }
        text.append(piece);
    }

    void append(const Value& other) {
        if (other.too_long) {
            too_long = true;
            std::string().swap(text);
        } else {
            append(other.text);
        }
    }
};

struct Assignment {
    std::string name;
    Value value;
};

using LineResult = oriel::Expected<std::optional<Assignment>, EnvFileError>;
using ValueResult = oriel::Expected<Value, EnvFileError>;

// Reads a name at `position` and moves past it; nothing if no name starts there.
std::optional<std::string_view> read_name(std::string_view line, std::size_t& position) {
    std::size_t end = position;
    if (end >= line.size() || !starts_name(next_character(line, end))) {
        return std::nullopt;
    }
    const std::size_t start = position;
    position = end;
    while (position < line.size()) {
        std::size_t after = position;
        if (!continues_name(next_character(line, after))) {
            break;
        }
        position = after;
    }
    return line.substr(start, position - start);
}

// Hands out physical lines, each with its LF when it has one. A returned line stays valid until
// the next call.
class LineSource {
  public:
    enum class Status { line, end, failure };

    virtual ~LineSource() = default;
    virtual Status read_line(std::string_view& line) = 0;
};

class TextLineSource final : public LineSource {
  public:
    explicit TextLineSource(std::string_view text) : text_(text) {
        if (text_.starts_with(byte_order_mark)) {
            text_.remove_prefix(byte_order_mark.size());
        }
    }

    Status read_line(std::string_view& line) override {
        if (text_.empty()) {
            return Status::end;
        }
        const std::size_t line_feed = text_.find('\n');
        const std::size_t length = line_feed == text_.npos ? text_.size() : line_feed + 1;
        line = text_.substr(0, length);
        text_.remove_prefix(length);
        return Status::line;
    }

  private:
    std::string_view text_;
};

class FileLineSource final : public LineSource {
  public:
    explicit FileLineSource(std::unique_ptr<FileReader> reader)
        : reader_(std::move(reader)), buffer_(64 * 1024) {}

    // Fills the buffer for the first time and steps over a byte-order mark at its start.
    bool start() {
        if (!fill()) {
            return false;
        }
        const std::string_view first(buffer_.data() + begin_, end_ - begin_);
        if (first.starts_with(byte_order_mark)) {
            begin_ += byte_order_mark.size();
        }
        return true;
    }

    Status read_line(std::string_view& line) override {
        line_.clear();
        for (;;) {
            if (begin_ == end_) {
                if (at_end_) {
                    if (line_.empty()) {
                        return Status::end;
                    }
                    line = line_;
                    return Status::line;
                }
                if (!fill()) {
                    return Status::failure;
                }
                continue;
            }
            const char* start = buffer_.data() + begin_;
            const auto* line_feed =
                static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
            const std::size_t length = line_feed == nullptr
                                           ? end_ - begin_
                                           : static_cast<std::size_t>(line_feed - start) + 1;
            line_.append(start, length);
            begin_ += length;
            if (line_feed != nullptr) {
                line = line_;
                return Status::line;
            }
        }
    }

  private:
    bool fill() {
        const auto count = reader_->read(buffer_.data(), buffer_.size());
        if (!count) {
            return false;
        }
        begin_ = 0;
        end_ = *count;
        at_end_ = end_ == 0;
        return true;
    }

    std::unique_ptr<FileReader> reader_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    std::string line_;
};

class EnvFileLoader {
  public:
    explicit EnvFileLoader(Environment& environment)
        : environment_(environment), used_(environment.used_size()),
          capacity_(environment.capacity()) {}

    TextResult load(LineSource& source) {
        JoinState state = JoinState::complete;
        std::string buffer;
        std::string_view physical;
        for (;;) {
            const auto status = source.read_line(physical);
            if (status == LineSource::Status::failure) {
                return io_error("the file could not be read");
            }
            if (status == LineSource::Status::end) {
                if (state == JoinState::complete) {
                    return {};
                }
                return malformed(buffer, buffer.size());
            }
            if (!oriel::utf8::is_well_formed(physical)) {
                return io_error("the file is not valid UTF-8");
            }

            std::string_view logical;
            if (state == JoinState::complete) {
                // Only the first physical line of a logical line is tested for a comment. That is
                // all the test can ever find: a logical line goes on only inside quotes or after a
                // backslash, so its first physical line already holds its first character that is
                // not white space.
                if (is_comment(physical)) {
                    continue;
                }
                const auto joined = run_joiner(physical, state);
                if (joined.comment_start) {
                    logical = physical.substr(0, *joined.comment_start);
                } else if (joined.state == JoinState::complete) {
                    logical = without_line_end(physical);
                } else {
                    buffer.assign(physical);
                    state = joined.state;
                    continue;
                }
            } else {
                const std::size_t offset = buffer.size();
                buffer.append(physical);
                const auto joined = run_joiner(physical, state);
                if (joined.comment_start) {
                    buffer.resize(offset + *joined.comment_start);
                    logical = buffer;
                } else if (joined.state == JoinState::complete) {
                    logical = without_line_end(buffer);
                } else {
                    state = joined.state;
                    continue;
                }
                state = JoinState::complete;
            }

            auto parsed = parse_line(logical);
            if (!parsed) {
                return oriel::Unexpected<EnvFileError>{parsed.error()};
            }
            if (*parsed && !apply(**parsed)) {
                return too_large(logical);
            }
            buffer.clear();
        }
    }

  private:
    enum class Reference { none, plain, braced };

    LineResult parse_line(std::string_view logical_line) {
        const std::string_view line = without_trailing_white_space(logical_line);
        std::size_t position = skip_white_space(line, 0);
        if (position == line.size() || line[position] == '#') {
            return std::optional<Assignment>();
        }

        auto name = read_name(line, position);
        if (!name) {
            return malformed(logical_line, position);
        }
        position = skip_white_space(line, position);
        if (*name == "export" && (position == line.size() || line[position] != '=')) {
            name = read_name(line, position);
            if (!name) {
                return malformed(logical_line, position);
            }
            position = skip_white_space(line, position);
        }
        if (position == line.size() || line[position] != '=') {
            return malformed(logical_line, position);
        }
        position = skip_white_space(line, position + 1);

        Assignment assignment{std::string(*name), {}};
        if (position == line.size() || line[position] == '#') {
            substitutions_.insert_or_assign(assignment.name, std::nullopt);
            return std::optional<Assignment>(std::move(assignment));
        }
        auto value = parse_value(line, position, logical_line);
        if (!value) {
            return oriel::Unexpected<EnvFileError>{value.error()};
        }
        assignment.value = std::move(*value);
        substitutions_.insert_or_assign(assignment.name, assignment.value);
        return std::optional<Assignment>(std::move(assignment));
    }

    ValueResult parse_value(std::string_view line, std::size_t position,
                            std::string_view logical_line) {
        Value value;
        bool single_quoted = false;
        bool double_quoted = false;
        bool escaped = false;
        bool ended = false;
        Reference reference = Reference::none;
        std::string pending_name;

        while (position < line.size()) {
            const std::size_t start = position;
            const char32_t character = next_character(line, position);
            const std::string_view bytes = line.substr(start, position - start);

            if (ended) {
                if (is_blank(character)) {
                    continue;
                }
                if (character == U'#') {
                    break;
                }
                return malformed(logical_line, start);
            }
            if (escaped) {
                escaped = false;
                switch (character) {
                case U'\\':
                case U'\'':
                case U'"':
                case U'$':
                case U' ':
                    value.append(bytes);
                    continue;
                case U'n':
                    value.append("\n");
                    continue;
                default:
                    return malformed(logical_line, start);
                }
            }
            if (single_quoted) {
                if (character == U'\'') {
                    single_quoted = false;
                } else {
                    value.append(bytes);
                }
                continue;
            }
            if (reference != Reference::none) {
                if (continues_reference(character)) {
                    pending_name.append(bytes);
                } else if (reference == Reference::plain) {
                    if (character == U'{' && pending_name.empty()) {
                        reference = Reference::braced;
                        continue;
                    }
                    substitute(pending_name, value);
                    pending_name.clear();
                    // A "$" right after a name starts the next one; any other character, a quote
                    // or a blank included, is only text here.
                    if (character != U'$') {
                        value.append(bytes);
                        reference = Reference::none;
                    }
                } else if (character == U'}') {
                    substitute(pending_name, value);
                    pending_name.clear();
                    reference = Reference::none;
                } else {
                    pending_name.append(bytes);
                }
                continue;
            }
            if (character == U'$') {
                reference = Reference::plain;
                continue;
            }
            if (double_quoted) {
                if (character == U'"') {
                    double_quoted = false;
                } else if (character == U'\\') {
                    escaped = true;
                } else {
                    value.append(bytes);
                }
                continue;
            }
            if (is_blank(character)) {
                ended = true;
            } else if (character == U'"') {
                double_quoted = true;
            } else if (character == U'\'') {
                single_quoted = true;
            } else if (character == U'\\') {
                escaped = true;
            } else {
                value.append(bytes);
            }
        }

        if (single_quoted || double_quoted || reference == Reference::braced) {
            return malformed(logical_line, line.size());
        }
        // A name may end the value without braces; a backslash at the very end is dropped.
        substitute(pending_name, value);
        return value;
    }

    void substitute(std::string_view name, Value& value) const {
        if (name.empty()) {
            return;
        }
        if (auto inherited = environment_.get(name);
            inherited && oriel::utf8::is_well_formed(*inherited)) {
            value.append(*inherited);
            return;
        }
        if (auto found = substitutions_.find(std::string(name));
            found != substitutions_.end() && found->second) {
            value.append(*found->second);
        }
    }

    // Sets one variable unless the environment keeps its own. Returns false, having set
    // nothing, when the variable would grow the environment past what child processes can be
    // started with.
    bool apply(const Assignment& assignment) {
        // A value or a name too long to set is skipped, and the load goes on with the next
        // line; so is a value holding NUL, which a process environment cannot hold.
        if (assignment.value.too_long || assignment.name.size() > max_env_value_size) {
            return true;
        }
        if (assignment.value.text.find('\0') != std::string::npos) {
            return true;
        }
        if (only_from_the_process_environment(assignment.name)) {
            return true;
        }
        const auto existing = environment_.get(assignment.name);
        if (existing && oriel::utf8::is_well_formed(*existing)) {
            return true;
        }
        const std::size_t old_entry =
            existing ? environment_entry_size(assignment.name, *existing) : 0;
        const std::size_t new_entry =
            environment_entry_size(assignment.name, assignment.value.text);
        if (!environment_fits(used_, capacity_, old_entry, new_entry)) {
            return false;
        }
        // A value that the environment refuses is skipped the same way.
        if (environment_.set(assignment.name, assignment.value.text)) {
            used_ = used_ - old_entry + new_entry;
        }
        return true;
    }

    Environment& environment_;
    std::size_t used_;
    const std::size_t capacity_;
    // What each name was assigned in this file, even where the environment kept its own value
    // or refused this one; a name assigned an empty right-hand side maps to no value.
    std::unordered_map<std::string, std::optional<Value>> substitutions_;
};

struct FoundFile {
    std::filesystem::path path;
    std::unique_ptr<FileReader> reader;
};

// The nearest trusted regular file named ".env", open for reading.
oriel::Expected<FoundFile, EnvFileError> find_trusted_file(const std::filesystem::path& start) {
    std::filesystem::path directory = start;
    // A trailing separator leaves an empty last component, whose lexical parent would be the
    // directory itself.
    while (!directory.has_filename() && directory.has_relative_path()) {
        directory = directory.parent_path();
    }
    const std::uint32_t user = current_user();
    for (;;) {
        std::filesystem::path candidate = directory / ".env";
        EnvCandidate found = open_env_candidate(candidate);
        switch (found.kind) {
        case EnvCandidate::Kind::regular_file:
            // A file that someone else could have put there or changed is passed over like a
            // directory of that name.
            if (is_trusted_env_file(*found.ownership, user)) {
                return FoundFile{std::move(candidate), std::move(found.reader)};
            }
            break;
        case EnvCandidate::Kind::failure:
            // What cannot be opened (another user's unreadable file, a folder the user may not
            // search) is passed over like a missing file: otherwise anybody who can make an
            // entry on the way up could keep the user's own file further up from being used.
        case EnvCandidate::Kind::missing:
        case EnvCandidate::Kind::other:
            break;
        }
        std::filesystem::path parent = directory.parent_path();
        if (parent.empty() || parent == directory) {
            return io_error("path not found");
        }
        directory = std::move(parent);
    }
}

} // namespace

bool only_from_the_process_environment(std::string_view name) {
    if (name == oriel::automation_variable || name == "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS") {
        return true;
    }
    for (const std::string_view variable : oriel::inspector_variables) {
        if (name == variable) {
            return true;
        }
    }
    return false;
}

oriel::Expected<void, EnvFileError> parse_env_text(std::string_view bytes,
                                                   Environment& environment) {
    try {
        TextLineSource source(bytes);
        return EnvFileLoader(environment).load(source);
    } catch (const std::exception& exception) {
        // Running out of memory on a huge file is a failure of the file like any other.
        return io_error(exception.what());
    }
}

oriel::Expected<std::filesystem::path, EnvFileError>
find_env_file(const std::filesystem::path& start_directory) {
    try {
        auto found = find_trusted_file(start_directory);
        if (!found) {
            return oriel::Unexpected<EnvFileError>{found.error()};
        }
        return std::move(found->path);
    } catch (const std::exception& exception) {
        return io_error(exception.what());
    }
}

oriel::Expected<std::filesystem::path, EnvFileError>
load_env_file(Environment& environment, const std::filesystem::path& start_directory) {
    try {
        auto found = find_trusted_file(start_directory);
        if (!found) {
            return oriel::Unexpected<EnvFileError>{found.error()};
        }
        FileLineSource source(std::move(found->reader));
        if (!source.start()) {
            return io_error(found->path.string() + ": the file could not be read");
        }
        if (auto loaded = EnvFileLoader(environment).load(source); !loaded) {
            return oriel::Unexpected<EnvFileError>{loaded.error()};
        }
        return std::move(found->path);
    } catch (const std::exception& exception) {
        return io_error(exception.what());
    }
}

oriel::Expected<std::filesystem::path, EnvFileError> load_env_file() {
    try {
        std::error_code error;
        const auto working_directory = std::filesystem::current_path(error);
        if (error) {
            return io_error("the working directory is unknown: " + error.message());
        }
        return load_env_file(process_environment(), working_directory);
    } catch (const std::exception& exception) {
        return io_error(exception.what());
    }
}

} // namespace pelmarin
