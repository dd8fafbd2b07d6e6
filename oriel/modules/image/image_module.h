#pragma once

#include "oriel/core/image_codec.h"
#include "oriel/core/module.h"
#include "oriel/modules/resources/resource_table.h"

#include <functional>
#include <memory>

namespace oriel::modules {

// The page script that gives the global bridge object its read-only member `image`.
extern const std::string_view image_page_script;

// An image that pages hold by resource id.
class ImageResource final : public Resource {
  public:
    // `on_free` runs when the image goes, with what it held counted off.
    explicit ImageResource(DecodedImage image, std::function<void()> on_free = {})
        : image_(std::move(image)), on_free_(std::move(on_free)) {}
    ~ImageResource() override {
        if (on_free_)
            on_free_();
    }
    ImageResource(const ImageResource&) = delete;
    ImageResource& operator=(const ImageResource&) = delete;
    const DecodedImage& image() const { return image_; }

  private:
    DecodedImage image_;
    std::function<void()> on_free_;
};

// What the images of one window may take at once: the pixels of those it holds, and the
// decodes under way for it, each of which may make an image of max_image_bytes.
inline constexpr std::size_t max_window_image_bytes = std::size_t(512) << 20;
inline constexpr unsigned max_window_decodes = 2;

// The module "image": new {rgba, width, height}, from_bytes {bytes} and from_path {path}
// make an image in the calling window's resource table and answer its id; rgba {rid} and
// size {rid} read one back. Decoding runs on the task run-time, off the main thread; without
// a codec, decoding fails with a text that says so. A window holds images of at most
// max_window_image_bytes together, and decodes at most max_window_decodes at once; further
// decodes wait for one of those to end.
// `window_bytes` is the bound on a window's images, the program's own by default.
std::unique_ptr<Module> make_image_module(std::shared_ptr<ResourceTable> table,
                                          std::shared_ptr<ImageCodec> codec,
                                          std::size_t window_bytes = max_window_image_bytes);

} // namespace oriel::modules
