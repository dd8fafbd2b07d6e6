#include "commands/opener/win32/shell_desktop.h"

#include "commands/opener/errors.h"
#include "commands/opener/win32/windows_text.h"

namespace pelmarin::opener::win32 {
namespace {

constexpr std::uint32_t error_file_not_found = 2; // ERROR_FILE_NOT_FOUND

ShellExecuteInfo shell_execute_info() {
    ShellExecuteInfo info;
    info.size = shell_execute_info_size;
    info.mask = 0;
    info.has_window = false;
    info.show = show_normal;
    return info;
}

class ShellDesktop final : public Desktop {
  public:
    explicit ShellDesktop(ShellApi api) : api_(std::move(api)) {}

    oriel::Expected<void> open_address(const std::string& address) override {
        ShellExecuteInfo info = shell_execute_info();
        info.file = to_utf16(address);
        return shell_execute(info);
    }

    oriel::Expected<void> open_default(const std::string& target) override {
        const WideString wide = to_utf16(target);
        if (api_.file_kind(wide) == FileKind::directory) {
            // The folder is shown by its item list, which the ordinary form of an
            // extended-length path gives more reliably.
            WideString folder = wide;
            if (auto ordinary = ordinary_form(wide);
                ordinary && api_.file_kind(*ordinary) == FileKind::directory)
                folder = std::move(*ordinary);
            api_.co_initialize();
            if (const ItemList item = api_.create_item_list(folder)) {
                const std::int32_t result = api_.open_folder_and_select_items(item, {item}, 0);
                api_.free_item_list(item);
                if (result >= 0)
                    return {};
            }
            ShellExecuteInfo info = shell_execute_info();
            info.verb = u"explore";
            info.file = wide;
            info.class_name = u"folder";
            return shell_execute(info);
        }
        ShellExecuteInfo info = shell_execute_info();
        info.file = wide;
        return shell_execute(info);
    }

    oriel::Expected<void> open_with(const std::string& program,
                                    const std::string& target) override {
        // An empty file name names no program, and ShellExecuteExW would act on something
        // else; it is refused as a program that is not there, as on other platforms.
        if (program.empty())
            return oriel::fail(system_error(error_file_not_found));
        ShellExecuteInfo info = shell_execute_info();
        info.file = to_utf16(program);
        info.parameters = quote_argument(to_utf16(target));
        return shell_execute(info);
    }

    oriel::Expected<std::string> canonicalize(const std::string& path) override {
        auto final_path = api_.final_path(to_utf16(path));
        if (const auto* code = std::get_if<std::uint32_t>(&final_path))
            return oriel::fail(system_error(*code));
        WideString& canonical = std::get<WideString>(final_path);
        if (auto ordinary = ordinary_form(canonical))
            return to_utf8(*ordinary);
        return to_utf8(canonical);
    }

    oriel::Expected<void> reveal(const std::vector<RevealGroup>& groups) override {
        api_.co_initialize();
        for (const RevealGroup& group : groups) {
            std::vector<ItemList> made;
            const auto release = [&] {
                for (const ItemList item : made)
                    api_.free_item_list(item);
            };
            const ItemList folder = api_.create_item_list(to_utf16(group.parent));
            if (!folder)
                return oriel::fail(item_list_failed(group.parent));
            made.push_back(folder);
            std::vector<ItemList> items;
            for (const std::string& path : group.items) {
                const ItemList item = api_.create_item_list(to_utf16(path));
                if (!item) {
                    release();
                    return oriel::fail(item_list_failed(path));
                }
                made.push_back(item);
                items.push_back(item);
            }
            // A file browser that cannot show the selection is not the caller's failure.
            (void)api_.open_folder_and_select_items(folder, items, 0);
            release();
        }
        return {};
    }

    PathStyle path_style() const override { return PathStyle::windows; }

    PlatformFolders folders() override {
        const auto folder = [&](KnownFolder which) -> std::optional<std::string> {
            auto path = api_.known_folder(which);
            if (!path)
                return std::nullopt;
            return to_utf8(*path);
        };
        PlatformFolders folders;
        folders.home = folder(KnownFolder::profile);
        folders.temp = folder(KnownFolder::temp);
        folders.data = folder(KnownFolder::roaming_app_data);
        folders.config = folders.data;
        folders.local_data = folder(KnownFolder::local_app_data);
        folders.cache = folders.local_data;
        folders.desktop = folder(KnownFolder::desktop);
        folders.documents = folder(KnownFolder::documents);
        folders.downloads = folder(KnownFolder::downloads);
        folders.pictures = folder(KnownFolder::pictures);
        folders.music = folder(KnownFolder::music);
        folders.videos = folder(KnownFolder::videos);
        folders.public_share = folder(KnownFolder::public_folder);
        folders.templates = folder(KnownFolder::templates);
        return folders;
    }

    std::string current_directory() override { return to_utf8(api_.current_directory()); }

  private:
    std::string system_error(std::uint32_t code) const {
        return os_error(api_.error_message(code), code);
    }

    // ShellExecuteExW may hand the work to shell extensions that use COM, so the calling thread
    // (a worker of the task pool) has COM set up first, in a single-threaded apartment, as the
    // function's documentation asks. Calling it again on the same thread is harmless.
    oriel::Expected<void> shell_execute(const ShellExecuteInfo& info) {
        api_.co_initialize();
        if (const auto code = api_.shell_execute(info))
            return oriel::fail(system_error(*code));
        return {};
    }

    ShellApi api_;
};

} // namespace

std::shared_ptr<Desktop> make_shell_desktop(ShellApi api) {
    return std::make_shared<ShellDesktop>(std::move(api));
}

} // namespace pelmarin::opener::win32
