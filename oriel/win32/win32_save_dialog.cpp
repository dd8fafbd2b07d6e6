#include "oriel/win32/win32_save_dialog.h"

#include "oriel/core/downloads.h"
#include "oriel/core/paths.h"
#include "oriel/core/utf16.h"
#include "oriel/win32/win32_handles.h"

#include <memory>
#include <shobjidl.h>
#include <string>

namespace oriel::win32 {
namespace {

// The calling thread in a single-threaded apartment for as long as this lives, as the shell's
// dialogs need; a thread that is in one already keeps it.
class SingleThreadedApartment {
  public:
    SingleThreadedApartment()
        : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~SingleThreadedApartment() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    SingleThreadedApartment(const SingleThreadedApartment&) = delete;
    SingleThreadedApartment& operator=(const SingleThreadedApartment&) = delete;
    // A thread in the multithreaded apartment cannot show the dialog.
    bool usable() const { return result_ != RPC_E_CHANGED_MODE; }

  private:
    HRESULT result_;
};

struct TaskMemoryFree {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};
using TaskMemoryText = std::unique_ptr<wchar_t, TaskMemoryFree>;

std::filesystem::path path_of(const std::string& utf8) {
    return std::filesystem::path(utf16::from_utf8(utf8));
}

} // namespace

std::filesystem::path save_dialog_folder() {
    const PlatformFolders folders = platform_system_paths().folders();
    const std::filesystem::path home =
        folders.home ? path_of(*folders.home) : std::filesystem::path();
    std::error_code error;
    const bool home_downloads =
        !home.empty() && std::filesystem::is_directory(home / "Downloads", error);
    return download_folder(folders.downloads ? std::optional(path_of(*folders.downloads))
                                             : std::nullopt,
                           home, home_downloads);
}

std::optional<SaveChoice> ask_where_to_save(HWND owner, const std::filesystem::path& folder,
                                            std::u16string_view name) {
    SingleThreadedApartment apartment;
    if (!apartment.usable())
        return std::nullopt;
    ComPointer<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileSaveDialog, reinterpret_cast<void**>(dialog.put()))))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Only a file of the file system will do, the engine writes beside it, and the dialog
    // asks before the user picks a file that is there already.
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                       FOS_NOREADONLYRETURN);
    ComPointer<IShellItem> start;
    if (!folder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(start.put()))))
        dialog->SetFolder(start.get());
    // The title the save dialog has on every platform of the shell.
    dialog->SetTitle(L"Save File");
    const std::u16string filled(name);
    dialog->SetFileName(reinterpret_cast<const wchar_t*>(filled.c_str()));
    if (FAILED(dialog->Show(owner)))
        return std::nullopt;
    ComPointer<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.put())))
        return std::nullopt;
    wchar_t* raw = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &raw)))
        return std::nullopt;
    const TaskMemoryText path(raw);
    SaveChoice choice;
    choice.path = path.get();
    const DWORD attributes = GetFileAttributesW(path.get());
    choice.replaces = attributes != INVALID_FILE_ATTRIBUTES;
    return choice;
}

} // namespace oriel::win32
