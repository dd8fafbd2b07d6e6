#pragma once

#include "oriel/core/image_codec.h"
#include "oriel/core/module.h"
#include "oriel/modules/resources/resource_table.h"

#include <memory>

namespace oriel::modules {

// The page script that gives the global bridge object its read-only member `image`.
extern const std::string_view image_page_script;

// An image that pages hold by resource id.
class ImageResource final : public Resource {
  public:
    explicit ImageResource(DecodedImage image) : image_(std::move(image)) {}
    const DecodedImage& image() const { return image_; }

  private:
    DecodedImage image_;
};

// The module "image": new {rgba, width, height}, from_bytes {bytes} and from_path {path}
// make an image in the calling window's resource table and answer its id; rgba {rid} and
// size {rid} read one back. Decoding runs on the task run-time, off the main thread; without
// a codec, decoding fails with a text that says so.
std::unique_ptr<Module> make_image_module(std::shared_ptr<ResourceTable> table,
                                          std::shared_ptr<ImageCodec> codec);

} // namespace oriel::modules
