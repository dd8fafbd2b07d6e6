// Argument bodies as a page may send them, through the three commands, with a desktop that
// records instead of opening. Nothing may crash; an opening must only follow an allowed call.
#include "commands/opener/commands.h"
#include "fuzz_access.h"
#include "support/opener/recording_desktop.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace pelmarin::opener;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto access = std::make_shared<FuzzAccess>();
    static ScopeCache cache;
    const CallScope scope = gather_call_scope(access, {oriel::AccessEntry{}}, cache);

    oriel::Json body = oriel::Json::parse(data, data + size, nullptr, false);
    if (body.is_discarded())
        body = oriel::Json(std::string(reinterpret_cast<const char*>(data), size));
    const oriel::InvokeBody invoke_body = body;

    for (const PathStyle style : {PathStyle::posix, PathStyle::windows}) {
        RecordingDesktop desktop(style);
        PlatformFolders folders;
        folders.home = style == PathStyle::posix ? "/home/u" : "C:\\Users\\u";
        desktop.set_folders(folders);
        desktop.set_current_directory(*folders.home);
        (void)run_open_url(invoke_body, "open_url", scope, desktop);
        // The address entries accept no program and only these four schemes.
        for (const auto& call : desktop.calls()) {
            const std::string_view target = call.target;
            if (call.kind != RecordingDesktop::Call::Kind::open_address ||
                !(target.starts_with("mailto:") || target.starts_with("tel:") ||
                  target.starts_with("http://") || target.starts_with("https://")))
                std::abort();
        }
        (void)run_open_path(invoke_body, "open_path", scope, desktop, "app");
        (void)run_reveal_item_in_dir(invoke_body, "reveal_item_in_dir", desktop);
    }
    return 0;
}
