#pragma once

#include "commands/opener/win32/shell_api.h"
#include "commands/opener/win32/windows_text.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelmarin::opener::testing_support {

// A table of the Windows calls that writes each call, with its arguments and fields, as one
// line, and answers from what the test has set up.
class RecordingShellApi {
  public:
    using WideString = win32::WideString;

    std::vector<std::string> log;
    std::map<WideString, win32::FileKind> kinds;
    std::map<WideString, std::variant<WideString, std::uint32_t>> final_paths;
    std::set<WideString> unconvertible;
    std::int32_t open_folder_result = 0;
    std::optional<std::uint32_t> shell_execute_error;
    std::map<win32::KnownFolder, WideString> known;

    win32::ShellApi table() {
        using namespace win32;
        ShellApi api;
        api.file_kind = [this](const WideString& path) {
            log.push_back("GetFileAttributesW " + to_utf8(path));
            const auto found = kinds.find(path);
            return found == kinds.end() ? FileKind::missing : found->second;
        };
        api.final_path = [this](const WideString& path) -> std::variant<WideString, std::uint32_t> {
            log.push_back("GetFinalPathNameByHandleW " + to_utf8(path));
            const auto found = final_paths.find(path);
            if (found == final_paths.end())
                return std::uint32_t{2};
            return found->second;
        };
        api.co_initialize = [this] { log.push_back("CoInitialize NULL"); };
        api.create_item_list = [this](const WideString& path) -> ItemList {
            if (unconvertible.count(path)) {
                log.push_back("ILCreateFromPathW " + to_utf8(path) + " -> 0");
                return 0;
            }
            const ItemList item = ++last_item_;
            log.push_back("ILCreateFromPathW " + to_utf8(path) + " -> " + std::to_string(item));
            return item;
        };
        api.open_folder_and_select_items =
            [this](ItemList folder, const std::vector<ItemList>& items, std::uint32_t flags) {
                std::string line = "SHOpenFolderAndSelectItems " + std::to_string(folder) + " " +
                                   std::to_string(items.size()) + " [";
                for (std::size_t i = 0; i < items.size(); ++i)
                    line += (i ? " " : "") + std::to_string(items[i]);
                log.push_back(line + "] " + std::to_string(flags));
                return open_folder_result;
            };
        api.free_item_list = [this](ItemList item) {
            log.push_back("ILFree " + std::to_string(item));
        };
        api.shell_execute = [this](const ShellExecuteInfo& info) {
            const auto text = [](const std::optional<WideString>& value) {
                return value ? to_utf8(*value) : std::string("null");
            };
            log.push_back(
                "ShellExecuteExW cbSize=" + std::to_string(info.size) + " fMask=" +
                std::to_string(info.mask) + " hwnd=" + (info.has_window ? "set" : "null") +
                " lpVerb=" + text(info.verb) + " lpFile=" + to_utf8(info.file) +
                " lpParameters=" + text(info.parameters) + " lpDirectory=" + text(info.directory) +
                " nShow=" + std::to_string(info.show) + " lpClass=" + text(info.class_name));
            return shell_execute_error;
        };
        api.error_message = [this](std::uint32_t code) {
            log.push_back("FormatMessageW " + std::to_string(code));
            switch (code) {
            case 2:
                return std::string("The system cannot find the file specified.");
            case 3:
                return std::string("The system cannot find the path specified.");
            case 5:
                return std::string("Access is denied.");
            default:
                return std::string("Unknown error");
            }
        };
        api.known_folder = [this](KnownFolder folder) -> std::optional<WideString> {
            const auto found = known.find(folder);
            if (found == known.end())
                return std::nullopt;
            return found->second;
        };
        api.current_directory = [] { return WideString(u"C:\\Work"); };
        return api;
    }

  private:
    win32::ItemList last_item_ = 0;
};

} // namespace pelmarin::opener::testing_support
