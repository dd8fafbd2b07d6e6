#include "oriel/gtk/jpeg_decoder.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>
// jpeglib.h uses FILE and size_t without declaring them, and jerror.h needs jpeglib.h.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace oriel::gtk {

namespace {

// The memory that libjpeg may take for its own buffers, beyond the pixels handed back: the
// coefficients of a progressive image of the largest size the shell takes, four components
// at two bytes each. More fails the call instead of growing the process.
constexpr long max_decoder_memory = long(512) << 20;

// Everything one decoding needs, so that libjpeg's error exit (a long jump) can leave the
// decoding without skipping a destructor: the frame it jumps to holds nothing but this.
struct Decoding {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf exit;
    std::string failure;
    bool created = false;
    DecodedImage image;

    ~Decoding() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

Decoding& decoding_of(j_common_ptr info) {
    return *static_cast<Decoding*>(info->client_data);
}

// Leaves the decoding with `decoding.failure` set. Nothing here has a destructor, as the jump
// skips every frame up to run()'s.
[[noreturn]] void stop(j_common_ptr info) {
    std::longjmp(decoding_of(info).exit, 1);
}

[[noreturn]] void on_error(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    decoding_of(info).failure = std::string("the image could not be decoded: ") + text;
    stop(info);
}

// Warnings about damaged data leave the damage in the pixels, as viewers do; but when the data
// runs out, or a scan's data stops at a marker before its last block, libjpeg would paint the
// rest grey, which is not the image the data claims to hold.
void on_message(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        decoding_of(info).failure = "the image could not be decoded: the data ends early";
        stop(info);
    }
}

void on_progress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > max_jpeg_scans) {
        decoding_of(info).failure = "the image could not be decoded: it has more than " +
                                    std::to_string(max_jpeg_scans) + " scans";
        stop(info);
    }
}

// Four bytes a pixel in place: libjpeg gives CMYK as written, which for the files that hold
// CMYK (Adobe's) means inverted, so a channel is the stored ink times the stored black.
void cmyk_to_rgba(std::uint8_t* row, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x, row += 4) {
        const unsigned k = row[3];
        for (int channel = 0; channel < 3; ++channel)
            row[channel] = static_cast<std::uint8_t>(row[channel] * k / 255);
        row[3] = 0xFF;
    }
}

// Decodes into `decoding.image`; false, with `decoding.failure` set, when libjpeg gave up or
// the image is not one the shell takes. Holds no object with a destructor across a libjpeg
// call, so that libjpeg's long jump back here skips nothing.
bool run(Decoding& decoding, const std::vector<std::uint8_t>& encoded) {
    jpeg_decompress_struct& info = decoding.info;
    info.err = jpeg_std_error(&decoding.errors);
    decoding.errors.error_exit = on_error;
    decoding.errors.emit_message = on_message;
    info.client_data = &decoding;
    if (setjmp(decoding.exit))
        return false;
    jpeg_create_decompress(&info);
    decoding.created = true;
    info.client_data = &decoding;
    info.mem->max_memory_to_use = max_decoder_memory;
    decoding.progress.progress_monitor = on_progress;
    info.progress = &decoding.progress;
    jpeg_mem_src(&info, encoded.data(), static_cast<unsigned long>(encoded.size()));
    jpeg_read_header(&info, TRUE);

    if (auto fits = check_image_size(info.image_width, info.image_height); !fits) {
        decoding.failure = fits.error().message;
        return false;
    }
    bool cmyk = false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
        info.out_color_space = JCS_EXT_RGBA;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        decoding.failure = "the image could not be decoded: its colour space is not one the "
                           "shell reads";
        return false;
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || info.output_width != info.image_width ||
        info.output_height != info.image_height) {
        decoding.failure = "the image could not be decoded: its pixels are not 8-bit colour";
        return false;
    }

    DecodedImage& image = decoding.image;
    image.width = info.output_width;
    image.height = info.output_height;
    const std::size_t stride = std::size_t{image.width} * 4;
    // Rows are added as they are decoded, so that a file that claims a large size and then
    // fails holds only the memory of the rows it really had.
    image.rgba.reserve(stride * image.height);
    while (info.output_scanline < info.output_height) {
        image.rgba.resize(image.rgba.size() + stride);
        JSAMPROW row = image.rgba.data() + image.rgba.size() - stride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            decoding.failure = "the image could not be decoded: the data ends early";
            return false;
        }
        if (cmyk)
            cmyk_to_rgba(row, image.width);
    }
    return true;
}

} // namespace

Expected<DecodedImage> decode_jpeg(const std::vector<std::uint8_t>& encoded) {
    Decoding decoding;
    if (!run(decoding, encoded))
        return fail(std::move(decoding.failure));
    return std::move(decoding.image);
}

} // namespace oriel::gtk
