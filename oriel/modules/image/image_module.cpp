#include "oriel/modules/image/image_module.h"

#include "oriel/core/task_runtime.h"
#include "oriel/modules/argument_values.h"
#include "oriel/modules/command_table.h"

#include <vector>

namespace oriel::modules {

namespace {

class ImageModule final : public Module {
  public:
    ImageModule(std::shared_ptr<ResourceTable> table, std::shared_ptr<ImageCodec> codec)
        : table_(std::move(table)), codec_(std::move(codec)), commands_(commands()) {}

    std::string_view name() const override { return "image"; }
    std::string_view page_script() const override { return image_page_script; }

    bool handle(AppHandle& app, const CommandCall& call, Resolver resolver) override {
        const std::string& command = call.request.command;
        if (command == "from_bytes" || command == "from_path") {
            decode_in_background(app, call, std::move(resolver));
            return true;
        }
        return dispatch(commands_, app, call, resolver);
    }

  private:
    // Decoding a large image takes long enough to stall the window, so it runs as a task;
    // its arguments are read first, on the main thread.
    void decode_in_background(AppHandle& app, const CommandCall& call, Resolver resolver) {
        const Arguments arguments(call.request.body, call.request.command);
        const bool from_path = call.request.command == "from_path";
        std::string path;
        Bytes bytes;
        if (from_path) {
            auto given = arguments.required_string("path");
            if (!given)
                return resolver.reject(given.error().message());
            path = std::move(*given);
        } else {
            auto given = required_bytes(arguments, "bytes", max_encoded_image_bytes);
            if (!given)
                return resolver.reject(given.error().message());
            bytes = std::move(*given);
        }
        if (!codec_)
            return resolver.reject("images cannot be decoded on this platform");
        app.tasks().spawn([table = table_, codec = codec_, window = call.request.window_label,
                           document = call.request.document, from_path, path = std::move(path),
                           bytes = std::move(bytes), resolver]() mutable {
            auto decoded = from_path ? codec->decode_file(path) : codec->decode(bytes);
            if (!decoded)
                return resolver.reject(decoded.error().message);
            resolver.resolve(table->add(ResourceOwner{window, document},
                                        std::make_shared<ImageResource>(std::move(*decoded))));
        });
    }

    Expected<std::shared_ptr<ImageResource>> image_of(CommandContext& c) const {
        auto rid = required_u32(c.arguments, "rid");
        if (!rid)
            return fail(rid.error());
        auto image = table_->find_as<ImageResource>(document_of(c.call.request), *rid);
        if (!image)
            return oriel::fail(resource_not_found(*rid));
        return image;
    }

    std::vector<CommandEntry> commands() {
        return {
            {"new",
             [this](CommandContext& c) -> CommandResult {
                 auto width = required_u32(c.arguments, "width");
                 if (!width)
                     return fail(width.error());
                 auto height = required_u32(c.arguments, "height");
                 if (!height)
                     return fail(height.error());
                 if (auto fits = check_image_size(*width, *height); !fits)
                     return Unexpected<Error>{fits.error()};
                 const std::size_t expected = std::size_t(*width) * *height * 4;
                 auto rgba = required_bytes(c.arguments, "rgba", max_image_bytes);
                 if (!rgba)
                     return fail(rgba.error());
                 if (rgba->size() != expected)
                     return oriel::fail("the RGBA data has " + std::to_string(rgba->size()) +
                                        " bytes, not 4 x " + std::to_string(*width) + " x " +
                                        std::to_string(*height) + " = " + std::to_string(expected));
                 DecodedImage image{std::move(*rgba), *width, *height};
                 return Json(table_->add(document_of(c.call.request),
                                         std::make_shared<ImageResource>(std::move(image))));
             }},
            {"rgba",
             [this](CommandContext& c) -> CommandResult {
                 auto image = image_of(c);
                 if (!image)
                     return Unexpected<Error>{image.error()};
                 return Json::binary((*image)->image().rgba);
             }},
            {"size",
             [this](CommandContext& c) -> CommandResult {
                 auto image = image_of(c);
                 if (!image)
                     return Unexpected<Error>{image.error()};
                 return Json{{"width", (*image)->image().width},
                             {"height", (*image)->image().height}};
             }},
        };
    }

    std::shared_ptr<ResourceTable> table_;
    std::shared_ptr<ImageCodec> codec_;
    std::vector<CommandEntry> commands_;
};

} // namespace

std::unique_ptr<Module> make_image_module(std::shared_ptr<ResourceTable> table,
                                          std::shared_ptr<ImageCodec> codec) {
    return std::make_unique<ImageModule>(std::move(table), std::move(codec));
}

} // namespace oriel::modules
