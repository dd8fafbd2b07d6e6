#include "oriel/gtk/gdk_pixbuf_codec.h"

#include "oriel/gtk/glib_ptr.h"
#include "oriel/gtk/jpeg_decoder.h"

#include <algorithm>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <string_view>

namespace oriel::gtk {

namespace {

// GdkPixbuf's loader for each format the shell decodes.
const char* loader_name(ImageFormat format) {
    switch (format) {
    case ImageFormat::png:
        return "png";
    case ImageFormat::jpeg:
        return "jpeg";
    case ImageFormat::ico:
        return "ico";
    }
    return "png";
}

struct SizeCheck {
    bool too_large = false;
    std::string failure;
};

std::string error_text(GError* error, const char* otherwise) {
    GErrorPtr owned(error);
    return owned && owned->message ? std::string(owned->message) : std::string(otherwise);
}

class GdkPixbufCodec final : public ImageCodec {
  public:
    Expected<DecodedImage> decode(const std::vector<std::uint8_t>& encoded) override {
        const auto format = encoded_image_format(encoded);
        if (!format)
            return Unexpected<Error>{format.error()};
        // GdkPixbuf's JPEG loader reads by suspending at the end of every chunk and, when the
        // data ends early, goes on decoding after libjpeg has given up: with arithmetic coding
        // that never returns. JPEG is decoded from the whole data instead.
        if (*format == ImageFormat::jpeg)
            return decode_jpeg(encoded);
        GError* error = nullptr;
        GRef<GdkPixbufLoader> loader = GRef<GdkPixbufLoader>::adopt(
            gdk_pixbuf_loader_new_with_type(loader_name(*format), &error));
        if (!loader)
            return fail(error_text(error, "the image library has no loader for the format"));

        // The size is known before the pixels are decoded: an image over the limits is
        // given up after the chunk that announced it, not after it has been decoded.
        SizeCheck check;
        // A loader may allocate the pixels in the same call that announces the size, so noting
        // the failure is not enough: a size of zero tells the loader to stop before it
        // allocates anything.
        g_signal_connect(
            loader.get(), "size-prepared",
            G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, SizeCheck* c) {
                auto fits = check_image_size(width > 0 ? width : 0, height > 0 ? height : 0);
                if (!fits) {
                    c->too_large = true;
                    c->failure = fits.error().message;
                    gdk_pixbuf_loader_set_size(self, 0, 0);
                }
            }),
            &check);
        constexpr std::size_t chunk = 64 * 1024;
        for (std::size_t at = 0; at < encoded.size() && !check.too_large; at += chunk) {
            const std::size_t length = std::min(chunk, encoded.size() - at);
            if (!gdk_pixbuf_loader_write(loader.get(), encoded.data() + at, length, &error)) {
                GError* ignored = nullptr;
                gdk_pixbuf_loader_close(loader.get(), &ignored);
                GErrorPtr owned(ignored);
                if (check.too_large)
                    break;
                return fail("the image could not be decoded: " +
                            error_text(error, "the data is damaged"));
            }
        }
        if (check.too_large) {
            GError* ignored = nullptr;
            gdk_pixbuf_loader_close(loader.get(), &ignored);
            GErrorPtr owned(ignored);
            return fail(check.failure);
        }
        if (!gdk_pixbuf_loader_close(loader.get(), &error))
            return fail("the image could not be decoded: " +
                        error_text(error, "the data ends early"));
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
        if (!pixbuf)
            return fail("the image could not be decoded: the data holds no image");
        return to_rgba(pixbuf);
    }

    Expected<DecodedImage> decode_file(const std::string& path) override {
        GRef<GFile> file = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
        GError* error = nullptr;
        GRef<GFileInfo> info = GRef<GFileInfo>::adopt(g_file_query_info(
            file.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
            G_FILE_QUERY_INFO_NONE, nullptr, &error));
        if (!info)
            return fail(error_text(error, "the file could not be read"));
        if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR)
            return fail("`" + path + "` is not a file");
        if (static_cast<std::uint64_t>(g_file_info_get_size(info.get())) > max_encoded_image_bytes)
            return fail("the file is larger than the " +
                        std::to_string(max_encoded_image_bytes >> 20) +
                        " MiB that the shell reads");
        char* contents = nullptr;
        gsize length = 0;
        if (!g_file_load_contents(file.get(), nullptr, &contents, &length, nullptr, &error))
            return fail(error_text(error, "the file could not be read"));
        GUniquePtr<char> owned(contents);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents);
        return decode(std::vector<std::uint8_t>(bytes, bytes + length));
    }

  private:
    static Expected<DecodedImage> to_rgba(GdkPixbuf* pixbuf) {
        if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
            gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
            return fail("the image could not be decoded: its pixels are not 8-bit RGB");
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        if (auto fits = check_image_size(width, height); !fits)
            return Unexpected<Error>{fits.error()};
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
        DecodedImage image;
        image.width = static_cast<std::uint32_t>(width);
        image.height = static_cast<std::uint32_t>(height);
        image.rgba.resize(std::size_t(width) * height * 4);
        std::uint8_t* out = image.rgba.data();
        for (int y = 0; y < height; ++y) {
            const guint8* row = pixels + std::size_t(y) * stride;
            for (int x = 0; x < width; ++x) {
                const guint8* p = row + std::size_t(x) * channels;
                *out++ = p[0];
                *out++ = p[1];
                *out++ = p[2];
                *out++ = alpha ? p[3] : 0xFF;
            }
        }
        return image;
    }
};

} // namespace

std::shared_ptr<ImageCodec> make_gdk_pixbuf_codec() {
    return std::make_shared<GdkPixbufCodec>();
}

} // namespace oriel::gtk
