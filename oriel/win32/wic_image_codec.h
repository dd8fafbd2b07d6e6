#pragma once

#include "oriel/core/image_codec.h"

#include <memory>

namespace oriel::win32 {

// PNG, JPEG and ICO through the system's imaging component (WIC). The decoder for each format
// is chosen by the data's signature, so that no other of the system's decoders ever sees page
// data. Each call joins the calling thread to a COM apartment for its own length, as the task
// pool's threads belong to none.
std::shared_ptr<ImageCodec> make_wic_image_codec();

} // namespace oriel::win32
