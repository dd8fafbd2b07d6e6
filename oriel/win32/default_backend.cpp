#include "oriel/win32/web_engine.h"
#include "oriel/win32/win32_backend.h"

namespace oriel {
std::unique_ptr<Backend> make_default_backend() {
    return std::make_unique<win32::Win32Backend>(win32::make_web_engine());
}
} // namespace oriel
