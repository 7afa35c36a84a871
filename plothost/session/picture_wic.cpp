#include "picture_wic.h"

#ifdef _WIN32
#include <windows.h>
#include <wincodec.h>

#include <cstdio>

#include "platform/wic.h"

namespace sim {

namespace {

using platform::Com;

std::string damaged(const char* kind, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string("a damaged ") + kind + " picture (the Windows imaging component cannot decode it: " + code + ")";
}

// The orientation tag (274) of the frame's EXIF block, read through WIC's metadata.
int stored_orientation(IWICBitmapFrameDecode* frame) {
    Com<IWICMetadataQueryReader> reader;
    if (FAILED(frame->GetMetadataQueryReader(reader.out()))) return 1;
    PROPVARIANT value;
    PropVariantInit(&value);
    int orientation = 1;
    if (SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value)) && value.vt == VT_UI2) orientation = value.uiVal;
    PropVariantClear(&value);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace

bool load_with_wic(const std::string& data, const char* kind, int64_t max_pixels, Picture& out, std::string& error, int& orientation) {
    orientation = 1;
    IWICImagingFactory* f = platform::wic_factory();
    if (!f) {
        error = "the Windows imaging component is not available";
        return false;
    }
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    std::string bytes = data;  // WIC reads from writable memory
    HRESULT hr = f->CreateStream(stream.out());
    if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(&bytes[0]), static_cast<DWORD>(bytes.size()));
    if (SUCCEEDED(hr)) hr = f->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnLoad, decoder.out());
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.out());
    UINT w = 0, h = 0;
    if (SUCCEEDED(hr)) hr = frame->GetSize(&w, &h);
    if (FAILED(hr)) {
        error = damaged(kind, hr);
        return false;
    }
    if (static_cast<int64_t>(w) * h > max_pixels) {
        error = "too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels, and plothost reads pictures of at most " +
                std::to_string(max_pixels) + " pixels";
        return false;
    }
    // Premultiplied BGRA: over white, each channel is its value plus what the alpha leaves.
    Com<IWICFormatConverter> converter;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    hr = f->CreateFormatConverter(converter.out());
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0, WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr)) hr = converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size()), bgra.data());
    if (FAILED(hr)) {
        error = damaged(kind, hr);
        return false;
    }
    out = Picture{static_cast<int32_t>(w), static_cast<int32_t>(h), false, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    for (size_t k = 0; k < static_cast<size_t>(w) * h; ++k) {
        const int white = 255 - bgra[4 * k + 3];
        out.pixels[3 * k] = static_cast<uint8_t>(bgra[4 * k + 2] + white);
        out.pixels[3 * k + 1] = static_cast<uint8_t>(bgra[4 * k + 1] + white);
        out.pixels[3 * k + 2] = static_cast<uint8_t>(bgra[4 * k] + white);
    }
    orientation = stored_orientation(frame.p);
    return true;
}

}  // namespace sim
#endif
