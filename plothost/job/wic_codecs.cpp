// The Windows build's codecs for dump and preview: the platform's own imaging component
// (WIC) decodes MMR through its TIFF decoder and writes the preview PNG, where the Linux
// build uses libtiff and libpng.
#ifdef _WIN32
#include <windows.h>
#include <wincodec.h>

#include <cstring>
#include <stdexcept>

#include "g4_decode.h"
#include "platform/file_names.h"
#include "platform/wic.h"
#include "preview.h"

namespace job {

namespace {

using platform::Com;

// Appends v little-endian, low byte first, to match the "II" byte order written below; put32
// writes the low half and then the high half, so 8 becomes 08 00 00 00.
void put16(std::string& b, uint16_t v) { b.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}); }
void put32(std::string& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v & 0xFFFF));
    put16(b, static_cast<uint16_t>(v >> 16));
}

// A one-strip TIFF around the MMR data: the container the decoder reads, not a codec.
std::string tiff_around(std::string_view mmr, int width, int rows) {
    // Entries are listed in ascending tag order, as a TIFF directory requires; type 4 is a 32-bit
    // LONG and type 3 a 16-bit SHORT.
    const struct {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {
        {256, 4, static_cast<uint32_t>(width)}, {257, 4, static_cast<uint32_t>(rows)}, {258, 3, 1}, {259, 3, 4},  // Group 4
        // Labelled BlackIsZero, the decoded bits (1 where a black run was coded) come out of
        // the decoder as they are: exactly the one-bit rows of G4Image.
        {262, 3, 1},
        {273, 4, 0},  // strip offset, filled below
        {277, 3, 1}, {278, 4, static_cast<uint32_t>(rows)}, {279, 4, static_cast<uint32_t>(mmr.size())},
    };
    const uint16_t n = sizeof entries / sizeof entries[0];
    // The MMR data follows the directory directly: an 8-byte header, a 2-byte count, 12 bytes per
    // entry and a 4-byte next-directory offset. With n = 9 that is 8 + 2 + 108 + 4 = 122, the
    // strip offset given to tag 273.
    const uint32_t data_at = 8 + 2 + 12 * n + 4;
    std::string b = "II";
    put16(b, 42);
    put32(b, 8);
    put16(b, n);
    for (const auto& e : entries) {
        put16(b, e.tag);
        put16(b, e.type);
        put32(b, 1);
        // A SHORT fills the first half of the 4-byte value field and is padded with a zero short.
        // Other entries fill all four bytes, and the strip-offset entry gets data_at in place of
        // its zero.
        if (e.type == 3) put16(b, static_cast<uint16_t>(e.value)), put16(b, 0);
        else put32(b, e.tag == 273 ? data_at : e.value);
    }
    // A zero next-directory offset ends the chain after this one directory.
    put32(b, 0);
    b.reserve(b.size() + mmr.size());
    b.append(mmr);
    return b;
}

bool read_rows(IWICBitmapSource* frame, int width, int rows, int stride, std::vector<uint8_t>& bits) {
    WICRect all = {0, 0, width, rows};
    bits.assign(static_cast<size_t>(stride) * rows, 0);
    return SUCCEEDED(frame->CopyPixels(&all, stride, static_cast<UINT>(bits.size()), bits.data()));
}

}  // namespace

G4Image decode_g4(std::string_view data, int width, int rows) {
    G4Image img;
    img.width = width;
    if (width <= 0 || rows <= 0) return img;
    // Caps width at 2^20 and the packed one-bit buffer at 256 MiB, computed in 64 bits so it
    // cannot overflow. For example, width 10000 needs 1250 bytes a row, so more than 214748 rows
    // sets too_large.
    if (width > (1 << 20) || static_cast<uint64_t>((width + 7) / 8) * static_cast<uint64_t>(rows) > (uint64_t{256} << 20)) {
        img.too_large = true;
        return img;
    }
    IWICImagingFactory* f = platform::wic_factory();
    // From here every failure returns img with no rows and too_large unset.
    if (!f) return img;
    std::string tiff = tiff_around(data, width, rows);
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    // The stream reads tiff in place; tiff is declared before the COM holders, so it outlives
    // them.
    if (FAILED(f->CreateStream(stream.out())) ||
        FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(&tiff[0]), static_cast<DWORD>(tiff.size()))) ||
        FAILED(f->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())))
        return img;
    WICPixelFormatGUID format;
    // Only one-bit black-and-white output is accepted, so the copy below can take bytes as they
    // are.
    if (FAILED(frame->GetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormatBlackWhite)) return img;
    // CopyPixels rows are padded to 4 bytes: width 100 gives 13 data bytes in a stride of 16.
    const int stride = (width + 31) / 32 * 4;
    std::vector<uint8_t> bits;
    if (!read_rows(frame.p, width, rows, stride, bits)) return img;
    const size_t row_bytes = static_cast<size_t>((width + 7) / 8);
    for (int y = 0; y < rows; ++y) {
        auto from = bits.begin() + static_cast<ptrdiff_t>(y) * stride;
        std::vector<uint8_t> row(from, from + static_cast<ptrdiff_t>(row_bytes));
        // Clears the bits past the last pixel. With width 100, 4 bits of the last byte are used
        // and the mask is 0xF0.
        if (width % 8) row.back() &= static_cast<uint8_t>(0xFF << (8 - width % 8));
        img.rows.push_back(std::move(row));
    }
    // Set only once every row has been copied.
    img.rows_decoded = rows;
    return img;
}

void write_png(const Picture& picture, const std::string& path) {
    IWICImagingFactory* f = platform::wic_factory();
    if (!f) throw std::runtime_error("the Windows imaging component is not available");
    const std::wstring wide = platform::wide(path);
    Com<IWICStream> stream;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    // SetPixelFormat may replace format with one the encoder supports, so the check after it
    // refuses anything but 8-bit grey. WritePixels takes width as the stride because grey rows are
    // packed with no padding.
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppGray;
    bool ok = SUCCEEDED(f->CreateStream(stream.out())) && SUCCEEDED(stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE)) &&
              SUCCEEDED(f->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) &&
              SUCCEEDED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) && SUCCEEDED(encoder->CreateNewFrame(frame.out(), nullptr)) &&
              SUCCEEDED(frame->Initialize(nullptr)) && SUCCEEDED(frame->SetSize(picture.width, picture.height)) &&
              SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat8bppGray) &&
              SUCCEEDED(frame->WritePixels(picture.height, picture.width, static_cast<UINT>(picture.grey.size()),
                                           const_cast<BYTE*>(picture.grey.data()))) &&
              SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    // The && chain stops at the first failing step, and any failure becomes this exception.
    if (!ok) throw std::runtime_error("cannot write " + path + " as PNG");
}

}  // namespace job
#endif
