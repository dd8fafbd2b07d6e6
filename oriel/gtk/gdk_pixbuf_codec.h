#pragma once

#include "oriel/core/image_codec.h"

#include <memory>

namespace oriel::gtk {

// PNG and ICO through GdkPixbuf, whose loader for each format is picked by the data's
// signature, so that no other of the library's loaders ever sees page data; JPEG through
// libjpeg directly (jpeg_decoder.h).
std::shared_ptr<ImageCodec> make_gdk_pixbuf_codec();

} // namespace oriel::gtk
