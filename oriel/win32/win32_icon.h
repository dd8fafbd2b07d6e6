#pragma once

#include "oriel/win32/win32_handles.h"

#include <cstdint>
#include <span>

namespace oriel::win32 {

// An icon from 8-bit RGBA rows without padding, top row first. Its colour is a 32-bit DIB with
// straight (not premultiplied) alpha, as icon images keep it, and its mask marks the fully
// transparent pixels for whoever draws without alpha. Null when the size does not match the
// pixels or the system refuses.
IconHandle icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                          std::uint32_t height);

} // namespace oriel::win32
