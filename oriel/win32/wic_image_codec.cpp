#include "oriel/win32/wic_image_codec.h"

#include "oriel/core/utf16.h"
#include "oriel/win32/win32_handles.h"
#include "oriel/windows/windows_error.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <wincodec.h>
#include <windows.h>

namespace oriel::win32 {

namespace {

// WIC's own codes have no text of the system's: they are named by the data they describe.
std::string decode_failure(HRESULT result) {
    const char* what = nullptr;
    switch (result) {
    case WINCODEC_ERR_BADHEADER:
        what = "its header is damaged";
        break;
    case WINCODEC_ERR_BADIMAGE:
    case WINCODEC_ERR_BADSTREAMDATA:
        what = "the data is damaged";
        break;
    case WINCODEC_ERR_STREAMREAD:
    case WINCODEC_ERR_STREAMNOTAVAILABLE:
    case HRESULT_FROM_WIN32(ERROR_HANDLE_EOF):
        what = "the data ends early";
        break;
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
    case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
    case WINCODEC_ERR_UNSUPPORTEDOPERATION:
        what = "its coding is not supported";
        break;
    default:
        break;
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string("the image could not be decoded: ") +
           (what ? what : "the system's decoder failed") + " (" + code + ")";
}

// Membership of a COM apartment for the length of one call. A thread that is already in one
// keeps it: WIC's objects work in either kind, and leaving an apartment that the thread's
// owner entered would pull it from under them.
class ComApartment {
  public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // Whether COM may be used on the thread: joined now, or in an apartment of another kind.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

  private:
    HRESULT result_;
};

const GUID& container_of(ImageFormat format) {
    switch (format) {
    case ImageFormat::png:
        return GUID_ContainerFormatPng;
    case ImageFormat::jpeg:
        return GUID_ContainerFormatJpeg;
    case ImageFormat::ico:
        return GUID_ContainerFormatIco;
    }
    return GUID_ContainerFormatPng;
}

// The bits a pixel of `frame` has, or 0 where WIC does not say.
UINT bits_per_pixel(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame) {
    WICPixelFormatGUID format{};
    ComPointer<IWICComponentInfo> info;
    ComPointer<IWICPixelFormatInfo> pixel_info;
    UINT bits = 0;
    if (SUCCEEDED(frame.GetPixelFormat(&format)) &&
        SUCCEEDED(factory.CreateComponentInfo(format, info.put())) &&
        SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo,
                                       reinterpret_cast<void**>(pixel_info.put()))) &&
        SUCCEEDED(pixel_info->GetBitsPerPixel(&bits)))
        return bits;
    return 0;
}

// The image that an icon file shows best: of its entries, the largest, then the deepest,
// then the first, as the icon decoders of other systems choose.
Expected<ComPointer<IWICBitmapFrameDecode>> best_frame(IWICImagingFactory& factory,
                                                       IWICBitmapDecoder& decoder) {
    UINT count = 0;
    if (const HRESULT result = decoder.GetFrameCount(&count); FAILED(result))
        return fail(decode_failure(result));
    if (count == 0)
        return fail("the image could not be decoded: the data holds no image");
    ComPointer<IWICBitmapFrameDecode> best;
    std::uint64_t best_area = 0;
    UINT best_bits = 0;
    for (UINT index = 0; index < count; ++index) {
        ComPointer<IWICBitmapFrameDecode> frame;
        if (const HRESULT result = decoder.GetFrame(index, frame.put()); FAILED(result))
            return fail(decode_failure(result));
        UINT width = 0;
        UINT height = 0;
        if (const HRESULT result = frame->GetSize(&width, &height); FAILED(result))
            return fail(decode_failure(result));
        const std::uint64_t area = std::uint64_t(width) * height;
        const UINT bits = count > 1 ? bits_per_pixel(factory, *frame) : 0;
        if (!best || area > best_area || (area == best_area && bits > best_bits)) {
            best = std::move(frame);
            best_area = area;
            best_bits = bits;
        }
    }
    return best;
}

class WicImageCodec final : public ImageCodec {
  public:
    Expected<DecodedImage> decode(const std::vector<std::uint8_t>& encoded) override {
        const auto format = encoded_image_format(encoded);
        if (!format)
            return Unexpected<Error>{format.error()};
        if (auto fits = check_encoded_structure(*format, encoded); !fits)
            return Unexpected<Error>{fits.error()};
        const ComApartment apartment;
        if (!apartment.usable())
            return fail("the system's imaging component cannot be used: " +
                        system_error_text(static_cast<DWORD>(apartment.result())));
        ComPointer<IWICImagingFactory> factory;
        if (const HRESULT result =
                CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
            FAILED(result))
            return fail("the system's imaging component cannot be used: " +
                        system_error_text(static_cast<DWORD>(result)));
        // The stream reads the caller's bytes in place; they outlive every object made here.
        ComPointer<IWICStream> stream;
        HRESULT result = factory->CreateStream(stream.put());
        if (SUCCEEDED(result))
            result = stream->InitializeFromMemory(const_cast<BYTE*>(encoded.data()),
                                                  static_cast<DWORD>(encoded.size()));
        if (FAILED(result))
            return fail(decode_failure(result));
        ComPointer<IWICBitmapDecoder> decoder;
        result = factory->CreateDecoder(container_of(*format), nullptr, decoder.put());
        if (SUCCEEDED(result))
            result = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
        if (FAILED(result))
            return fail(decode_failure(result));
        auto frame = best_frame(*factory, *decoder);
        if (!frame)
            return Unexpected<Error>{frame.error()};

        // The size is known before any pixel is decoded: an image over the limits is refused
        // before its pixels take any memory.
        UINT width = 0;
        UINT height = 0;
        if (result = (*frame)->GetSize(&width, &height); FAILED(result))
            return fail(decode_failure(result));
        if (auto fits = check_image_size(width, height); !fits)
            return Unexpected<Error>{fits.error()};

        // Straight (not premultiplied) RGBA, the layout the shell hands on.
        ComPointer<IWICFormatConverter> converter;
        result = factory->CreateFormatConverter(converter.put());
        if (SUCCEEDED(result))
            result = converter->Initialize(frame->get(), GUID_WICPixelFormat32bppRGBA,
                                           WICBitmapDitherTypeNone, nullptr, 0.0,
                                           WICBitmapPaletteTypeCustom);
        if (FAILED(result))
            return fail(decode_failure(result));
        DecodedImage image;
        image.width = width;
        image.height = height;
        image.rgba.resize(std::size_t(width) * height * 4);
        result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()),
                                       image.rgba.data());
        if (FAILED(result))
            return fail(decode_failure(result));
        return image;
    }

    Expected<DecodedImage> decode_file(const std::string& path) override {
        const std::u16string wide = utf16::from_utf8(path);
        // Backup semantics open a folder too, so that it is told apart from a missing file.
        const HANDLE opened =
            CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (opened == INVALID_HANDLE_VALUE)
            return fail("cannot open `" + path + "`: " + system_error_text(GetLastError()));
        const KernelHandle file(opened);
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileType(file.get()) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(file.get(), &information) ||
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return fail("`" + path + "` is not a file");
        const std::uint64_t size =
            (std::uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
        if (size > max_encoded_image_bytes)
            return fail("the file is larger than the " +
                        std::to_string(max_encoded_image_bytes >> 20) +
                        " MiB that the shell reads");
        std::vector<std::uint8_t> contents(static_cast<std::size_t>(size));
        std::size_t at = 0;
        while (at < contents.size()) {
            DWORD read = 0;
            if (!ReadFile(file.get(), contents.data() + at,
                          static_cast<DWORD>(contents.size() - at), &read, nullptr))
                return fail("cannot read `" + path + "`: " + system_error_text(GetLastError()));
            if (read == 0)
                break;
            at += read;
        }
        // A file that shrank while it was read is decoded as far as it goes.
        contents.resize(at);
        return decode(contents);
    }
};

} // namespace

std::shared_ptr<ImageCodec> make_wic_image_codec() {
    return std::make_shared<WicImageCodec>();
}

} // namespace oriel::win32
