#pragma once

#include "oriel/core/backend.h"
#include "oriel/win32/web_engine.h"
#include "oriel/win32/win32_handles.h"
#include "oriel/win32/window_style.h"

#include <memory>
#include <string>
#include <vector>

namespace oriel::win32 {

class Win32Backend;

// The class of the shell's top-level windows.
inline constexpr const wchar_t* window_class_name = L"OrielWindow";

// Registers the class of the shell's top-level windows, with the program's icon (group 32512).
Expected<void> register_window_class(HINSTANCE instance);

// A top-level window whose client area holds one web view of the same label.
class Win32Window final : public BackendWindow, public WebView {
  public:
    static Expected<std::unique_ptr<Win32Window>> create(Win32Backend& backend, WebEngine& engine,
                                                         const WindowSpec& window_spec,
                                                         WindowServices services);
    ~Win32Window() override;

    std::string_view label() const override { return label_; }
    std::vector<WebView*> webviews() override;
    Expected<void> evaluate_script(std::string script) override;

    LRESULT on_message(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

  private:
    Win32Window(Win32Backend& backend, const WindowSpec& window_spec, WindowServices services);
    Expected<void> build(WebEngine& engine, const WindowSpec& window_spec);
    void apply_icon();
    void show(const WindowSpec& window_spec);

    Win32Backend& backend_;
    std::string label_;
    WindowServices services_;
    TrackLimits limits_;
    WindowHandle window_;
    IconHandle big_icon_;
    IconHandle small_icon_;
    std::unique_ptr<EngineView> view_;
};

} // namespace oriel::win32
