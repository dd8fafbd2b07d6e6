// Argument bodies as a page may send them, through the Opener's commands to the Windows calls,
// over a table of those calls that records them. Whatever the page sends: a program started
// for a file gets exactly one argument, as the command-line rules read it back, and it names
// an allowed file; every item list made is freed once; and the fields nobody decides stay as
// the system expects them.
#include "command_line.h"
#include "commands/opener/commands.h"
#include "commands/opener/paths.h"
#include "commands/opener/win32/shell_desktop.h"
#include "commands/opener/win32/windows_text.h"
#include "fuzz_access.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace pelmarin::opener;
using namespace pelmarin::opener::win32;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

constexpr std::u16string_view home = u"C:\\Users\\u";
constexpr std::u16string_view extended_prefix = u"\\\\?\\";

std::u16string without_prefix(std::u16string_view path) {
    return std::u16string(path.starts_with(extended_prefix) ? path.substr(4) : path);
}

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c;
}

bool starts_with_folder(std::u16string_view path, std::u16string_view folder) {
    if (path.size() < folder.size())
        return false;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (lower(path[i]) != lower(folder[i]))
            return false;
    }
    return path.size() == folder.size() || path[folder.size()] == u'\\';
}

// A file system in which every path exists: a name with a dot is a file, anything else a
// folder. Final paths come back in the extended-length form, as the system gives them.
struct RecordingWindows {
    std::set<ItemList> live;
    ItemList last = 0;
    std::vector<ShellExecuteInfo> executed;

    ShellApi table() {
        ShellApi api;
        api.file_kind = [](const WideString& path) {
            const std::u16string plain = without_prefix(path);
            const auto last_element = plain.substr(plain.rfind(u'\\') + 1);
            return last_element.find(u'.') == std::u16string::npos ? FileKind::directory
                                                                   : FileKind::other;
        };
        api.final_path = [](const WideString& path) -> std::variant<WideString, std::uint32_t> {
            if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\')
                return std::u16string(extended_prefix) + path;
            return std::uint32_t{2};
        };
        api.co_initialize = [] {};
        api.create_item_list = [this](const WideString& path) -> ItemList {
            check(!path.empty());
            if (path.find(u"nolist") != std::u16string::npos)
                return 0;
            live.insert(++last);
            return last;
        };
        api.open_folder_and_select_items = [this](ItemList folder,
                                                  const std::vector<ItemList>& items,
                                                  std::uint32_t flags) -> std::int32_t {
            check(live.contains(folder) && flags == 0);
            for (const ItemList item : items)
                check(live.contains(item));
            return folder % 3 == 0 ? -1 : 0;
        };
        api.free_item_list = [this](ItemList item) { check(live.erase(item) == 1); };
        api.shell_execute = [this](const ShellExecuteInfo& info) -> std::optional<std::uint32_t> {
            executed.push_back(info);
            return std::nullopt;
        };
        api.error_message = [](std::uint32_t) { return std::string("The system cannot find it."); };
        api.known_folder = [](KnownFolder folder) -> std::optional<WideString> {
            if (folder == KnownFolder::profile)
                return WideString(home);
            return std::nullopt;
        };
        api.current_directory = [] { return WideString(home); };
        return api;
    }
};

void check_executed(const ShellExecuteInfo& info) {
    check(info.size == shell_execute_info_size && info.show == show_normal && !info.has_window);
    check(!info.file.empty() && !info.directory);
    if (!info.parameters)
        return;
    // A named program gets the file as its one argument, and only an allowed file.
    const auto arguments = split_command_line(*info.parameters);
    check(arguments.size() == 1);
    // The program resolves a relative path against the working folder it inherits, as the
    // Opener did when it checked the path.
    const std::u16string target = to_utf16(lexically_absolute(
        to_utf8(arguments[0]), to_utf8(std::u16string(home)), PathStyle::windows));
    check(starts_with_folder(target, u"C:\\Users\\u\\allowed"));
    // The deny entry covers what is inside "secret", not the folder itself: "**" always stands
    // for at least one element.
    constexpr std::u16string_view secret = u"C:\\Users\\u\\allowed\\secret";
    check(!starts_with_folder(target, secret) || target.size() == secret.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto access = std::make_shared<FuzzAccess>();
    static ScopeCache cache;
    const CallScope scope = gather_call_scope(access, {oriel::AccessEntry{}}, cache);

    oriel::Json body = oriel::Json::parse(data, data + size, nullptr, false);
    if (body.is_discarded())
        body = oriel::Json(std::string(reinterpret_cast<const char*>(data), size));
    const oriel::InvokeBody invoke_body = body;

    RecordingWindows windows;
    const auto desktop = make_shell_desktop(windows.table());
    (void)run_open_url(invoke_body, "open_url", scope, *desktop);
    (void)run_open_path(invoke_body, "open_path", scope, *desktop, "app");
    (void)run_reveal_item_in_dir(invoke_body, "reveal_item_in_dir", *desktop);
    check(windows.live.empty());
    for (const ShellExecuteInfo& info : windows.executed)
        check_executed(info);
    return 0;
}
