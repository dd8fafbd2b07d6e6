#include "oriel/win32/web_engine.h"

// The definition of make_web_engine for a build without an engine layer. A program that links
// an engine defines make_web_engine itself, and this object is then never taken from the
// library.
namespace oriel::win32 {
std::unique_ptr<WebEngine> make_web_engine() {
    return nullptr;
}
} // namespace oriel::win32
