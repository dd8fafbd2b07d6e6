#include "oriel/modules/image/image_module.h"

#include "oriel/core/task_runtime.h"
#include "oriel/modules/argument_values.h"
#include "oriel/modules/command_table.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace oriel::modules {

namespace {

// The pixels each window's images hold, and the decodes under way and waiting for each window.
// Shared with the images themselves and with the decoding tasks, on any thread.
class ImageBudget : public std::enable_shared_from_this<ImageBudget> {
  public:
    explicit ImageBudget(std::size_t window_bytes) : window_bytes_(window_bytes) {}
    std::size_t window_bytes() const { return window_bytes_; }

    // Counts `bytes` of pixels for `window`; false, counting nothing, past the window's bound.
    bool hold(const std::string& window, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        Window& w = windows_[window];
        if (w.held + bytes > window_bytes_)
            return false;
        w.held += bytes;
        return true;
    }
    void free(const std::string& window, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        Window& w = windows_[window];
        w.held -= std::min(w.held, bytes);
        forget_if_idle(window);
    }
    // Makes `image` a resource whose pixels count for `window` until it goes; null when they
    // would pass the window's bound.
    std::shared_ptr<ImageResource> make(const std::string& window, DecodedImage image) {
        const std::size_t bytes = image.rgba.size();
        if (!hold(window, bytes))
            return nullptr;
        return std::make_shared<ImageResource>(
            std::move(image),
            [budget = shared_from_this(), window, bytes] { budget->free(window, bytes); });
    }

    // Runs `decode` as a task, at once when the window has fewer than max_window_decodes under
    // way, otherwise on the task that ends one of them: a decode may make an image of
    // max_image_bytes before its size is known, and a page may ask for any number at once.
    void decode(TaskRuntime& tasks, const std::string& window, std::function<void()> decode) {
        {
            std::lock_guard lock(mutex_);
            Window& w = windows_[window];
            if (w.decoding >= max_window_decodes) {
                w.waiting.push_back(std::move(decode));
                return;
            }
            ++w.decoding;
        }
        tasks.spawn([budget = shared_from_this(), window, decode = std::move(decode)]() mutable {
            budget->run(window, std::move(decode));
        });
    }

  private:
    struct Window {
        std::size_t held = 0;
        unsigned decoding = 0;
        std::deque<std::function<void()>> waiting;
    };

    void run(const std::string& window, std::function<void()> decode) {
        for (;;) {
            decode();
            std::lock_guard lock(mutex_);
            Window& w = windows_[window];
            if (w.waiting.empty()) {
                --w.decoding;
                forget_if_idle(window);
                return;
            }
            decode = std::move(w.waiting.front());
            w.waiting.pop_front();
        }
    }

    void forget_if_idle(const std::string& window) {
        const auto found = windows_.find(window);
        if (found != windows_.end() && found->second.held == 0 && found->second.decoding == 0 &&
            found->second.waiting.empty())
            windows_.erase(found);
    }

    const std::size_t window_bytes_;
    std::mutex mutex_;
    std::map<std::string, Window> windows_;
};

std::string too_many_image_bytes(std::size_t window_bytes) {
    return "the window's images would hold more than " +
           (window_bytes >= (std::size_t(1) << 20) ? std::to_string(window_bytes >> 20) + " MiB"
                                                   : std::to_string(window_bytes) + " bytes") +
           "; close some first";
}

class ImageModule final : public Module {
  public:
    ImageModule(std::shared_ptr<ResourceTable> table, std::shared_ptr<ImageCodec> codec,
                std::size_t window_bytes)
        : table_(std::move(table)), codec_(std::move(codec)),
          budget_(std::make_shared<ImageBudget>(window_bytes)), commands_(commands()) {}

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
        budget_->decode(
            app.tasks(), call.request.window_label,
            [table = table_, codec = codec_, budget = budget_, window = call.request.window_label,
             document = call.request.document, from_path, path = std::move(path),
             bytes = std::move(bytes), resolver]() mutable {
                auto decoded = from_path ? codec->decode_file(path) : codec->decode(bytes);
                if (!decoded)
                    return resolver.reject(decoded.error().message);
                auto image = budget->make(window, std::move(*decoded));
                if (!image)
                    return resolver.reject(too_many_image_bytes(budget->window_bytes()));
                resolver.resolve(table->add(ResourceOwner{window, document}, std::move(image)));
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
                 auto image = budget_->make(c.call.request.window_label,
                                            DecodedImage{std::move(*rgba), *width, *height});
                 if (!image)
                     return oriel::fail(too_many_image_bytes(budget_->window_bytes()));
                 return Json(table_->add(document_of(c.call.request), std::move(image)));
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
    std::shared_ptr<ImageBudget> budget_;
    std::vector<CommandEntry> commands_;
};

} // namespace

std::unique_ptr<Module> make_image_module(std::shared_ptr<ResourceTable> table,
                                          std::shared_ptr<ImageCodec> codec,
                                          std::size_t window_bytes) {
    return std::make_unique<ImageModule>(std::move(table), std::move(codec), window_bytes);
}

} // namespace oriel::modules
