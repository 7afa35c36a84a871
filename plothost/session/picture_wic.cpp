#include "picture_wic.h"

#ifdef _WIN32
#include <windows.h>
#include <wincodec.h>
#include <wincodecsdk.h>

#include <cstdio>
#include <cstring>

#include "platform/wic.h"

namespace sim {

namespace {

using platform::Com;

std::string damaged(const char* kind, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string("a damaged ") + kind + " picture (the Windows imaging component cannot decode it: " + code + ")";
}

// CLSID_WICIfdMetadataReader, which mingw's import libraries lack.
constexpr GUID k_ifd_reader = {0x8f914656, 0x9d0a, 0x4eb2, {0x90, 0x19, 0x0b, 0xf9, 0x6d, 0x8a, 0x9e, 0xe6}};

uint32_t number(const std::string& s, size_t at, int bytes, bool little = false) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + k])) << (8 * (little ? k : bytes - 1 - k));
    return v;
}

// The EXIF block a file carries (TIFF data: its byte order, then its directories): a
// JPEG's APP1 segment behind "Exif\0\0", a PNG's eXIf chunk among those before the
// pixels. Only the file's own segments and chunks are walked here; the block is read by
// WIC (below). Empty when there is none.
std::string exif_block(const std::string& data, bool png) {
    if (png) {
        for (size_t at = 8; at + 12 <= data.size();) {
            const uint32_t length = number(data, at, 4);
            const std::string type = data.substr(at + 4, 4);
            if (type == "IDAT" || length > data.size() - at - 12) break;
            if (type == "eXIf") return data.substr(at + 8, length);
            at += 12 + static_cast<size_t>(length);
        }
        return "";
    }
    for (size_t at = 2; at + 4 <= data.size();) {
        if (static_cast<uint8_t>(data[at]) != 0xFF) break;
        const uint8_t marker = static_cast<uint8_t>(data[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // the pixels, or the end
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            at += 2;
            continue;
        }
        const uint32_t length = number(data, at + 2, 2);
        if (length < 2 || length > data.size() - at - 2) break;
        if (marker == 0xE1 && length >= 8 && data.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0)
            return data.substr(at + 10, length - 8);
        at += 2 + static_cast<size_t>(length);
    }
    return "";
}

// The orientation tag (274) of an EXIF block, read by WIC's IFD reader: the same path
// on Windows and under Wine, whose imaging component has that reader but gives a JPEG
// frame no metadata and reads no PNG eXIf chunk. The reader takes the stream at the
// first directory and the byte order as an option, which the block's 8-byte TIFF header
// gives; offsets inside the directory count from the stream's start, as in the block.
int block_orientation(IWICImagingFactory* f, std::string block) {
    if (block.size() < 8) return 1;
    const bool intel = block.compare(0, 4, std::string("II*\0", 4)) == 0, motorola = block.compare(0, 4, std::string("MM\0*", 4)) == 0;
    if (!intel && !motorola) return 1;
    const uint32_t first = number(block, 4, 4, intel);
    if (first < 8 || first >= block.size()) return 1;
    Com<IWICStream> stream;
    Com<IWICPersistStream> persist;
    Com<IWICMetadataReader> reader;
    LARGE_INTEGER at;
    at.QuadPart = first;
    HRESULT hr = f->CreateStream(stream.out());
    if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(&block[0]), static_cast<DWORD>(block.size()));
    if (SUCCEEDED(hr)) hr = stream->Seek(at, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(k_ifd_reader, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICPersistStream),
                              reinterpret_cast<void**>(persist.out()));
    if (SUCCEEDED(hr)) hr = persist->LoadEx(stream.p, nullptr, motorola ? WICPersistOptionBigEndian : WICPersistOptionLittleEndian);
    if (SUCCEEDED(hr)) hr = persist->QueryInterface(__uuidof(IWICMetadataReader), reinterpret_cast<void**>(reader.out()));
    if (FAILED(hr)) return 1;
    PROPVARIANT id, value;
    PropVariantInit(&id);
    PropVariantInit(&value);
    id.vt = VT_UI2;
    id.uiVal = 274;
    int orientation = 1;
    if (SUCCEEDED(reader->GetValue(nullptr, &id, &value)) && value.vt == VT_UI2) orientation = value.uiVal;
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
    orientation = block_orientation(f, exif_block(data, std::strcmp(kind, "PNG") == 0));
    return true;
}

}  // namespace sim
#endif
