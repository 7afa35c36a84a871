// Picture files as a drawing names them: JPEG and PNG turned by their EXIF orientation,
// and one message for each reason a file cannot be used.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>

#include "session/picture.h"

namespace {

// The picture is 16 x 8 pixels, 128 in all, and any turn must keep that count (checked at 120).
const int w = 16, h = 8;

// 16 x 8 pixels, the left half black.
std::vector<uint8_t> half_black() {
    // Row-major RGB with 3 bytes per pixel, every byte starting at 255, so the whole picture
    // begins white.
    std::vector<uint8_t> rgb(w * h * 3, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) rgb[(y * w + x) * 3] = rgb[(y * w + x) * 3 + 1] = rgb[(y * w + x) * 3 + 2] = 0;
    return rgb;
}

// An EXIF block (behind its "Exif" header) holding the orientation tag alone, written by
// libexif.
std::string exif_block(int orientation, ExifByteOrder order) {
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, order);
    ExifEntry* e = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], e);
    exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
    exif_set_short(e->data, order, static_cast<ExifShort>(orientation));
    // The IFD holds its own reference to the entry, so dropping this one leaves the tag in place.
    exif_entry_unref(e);
    unsigned char* block = nullptr;
    unsigned int length = 0;
    // The saved block is allocated by libexif and starts with the 6-byte "Exif\0\0" header, which
    // is why it is freed at 44 and why the PNG writer cuts it off.
    exif_data_save_data(exif, &block, &length);
    std::string out(reinterpret_cast<char*>(block), length);
    free(block);
    exif_data_unref(exif);
    return out;
}

// The picture as a PNG, with an eXIf chunk before its pixels (0: none), in Intel order.
void png_file(const std::string& name, int orientation) {
    std::vector<uint8_t> rgb = half_black();
    FILE* f = std::fopen(name.c_str(), "wb");
    // ASSERT_TRUE in a void helper returns from png_file only, so the calling test goes on and
    // fails later at load_picture.
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A PNG eXIf chunk carries the TIFF data without the header, hence substr(6); a JPEG APP1
    // segment keeps it.
    std::string exif = orientation ? exif_block(orientation, EXIF_BYTE_ORDER_INTEL).substr(6) : "";
    // Set before png_write_info so the chunk is written ahead of the image data.
    if (orientation) png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), reinterpret_cast<png_bytep>(&exif[0]));
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, rgb.data() + y * w * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// The picture as a JPEG, with an EXIF block (0: none) in Motorola order.
std::string jpeg_file(const std::string& name, int orientation) {
    std::vector<uint8_t> rgb = half_black();
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg grows this buffer itself while compressing; it is copied into bytes and freed at 95.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Quality 100 keeps the black and white halves far apart, so the red-below-64 test in dark()
    // stays reliable.
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    if (orientation) {
        const std::string block = exif_block(orientation, EXIF_BYTE_ORDER_MOTOROLA);
        // Written after jpeg_start_compress and before the first scanline, the only place markers
        // may go; JPEG_APP0 + 1 is the APP1 segment that carries EXIF.
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(block.data()), static_cast<unsigned>(block.size()));
    }
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = rgb.data() + y * w * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<char*>(mem), size);
    free(mem);
    // The file is for the loader; the returned bytes let OneMessagePerCause build damaged copies.
    std::ofstream(name, std::ios::binary) << bytes;
    return bytes;
}

// Reads only the red channel; (y * width + x) * 3 is the pixel's first byte in row-major RGB.
bool dark(const sim::Picture& p, int x, int y) { return p.pixels[(static_cast<size_t>(y) * p.width + x) * 3] < 64; }

// Orientations 0 (no tag) and 1 leave the stored rows; 2 and 3 put black on the right; 5 to 8 turn
// the picture a quarter, so it becomes 8 wide with black on top or bottom.
TEST(PictureFiles, JpegAndPngAreTurnedAsTheirExifOrientationSays) {
    // Where the black half of the stored picture is seen: l(eft), r(ight), t(op), b(ottom).
    struct Case {
        int orientation;
        int width;
        char black;
    };
    for (const char* kind : {"jpg", "png"})
    for (Case c : {Case{0, 16, 'l'}, Case{1, 16, 'l'}, Case{2, 16, 'r'}, Case{3, 16, 'r'}, Case{4, 16, 'l'}, Case{5, 8, 't'},
                   Case{6, 8, 't'}, Case{7, 8, 'b'}, Case{8, 8, 'b'}}) {
        SCOPED_TRACE(std::string(kind) + " orientation " + std::to_string(c.orientation));
        const std::string name = "oriented" + std::to_string(c.orientation) + "." + kind;
        if (kind == std::string("jpg")) jpeg_file(name, c.orientation);
        else png_file(name, c.orientation);
        sim::Picture p;
        std::string why;
        // The fourth argument asks for the EXIF turn; the call at 125 without it keeps the stored
        // rows.
        ASSERT_TRUE(sim::load_picture(name, p, why, true)) << why;
        ASSERT_EQ(p.width, c.width) << "orientation " << c.orientation;
        ASSERT_EQ(p.width * p.height, 128);
        // Pixel (1,1) is near the top left and (width-2, height-2) near the bottom right: for 16 x
        // 8 with black left that is (14,6), white; for 8 x 16 with black on top it is (6,14), also
        // white.
        const bool first = dark(p, 1, 1), last = dark(p, p.width - 2, p.height - 2);
        EXPECT_EQ(first, c.black == 'l' || c.black == 't') << "orientation " << c.orientation;
        EXPECT_EQ(last, c.black == 'r' || c.black == 'b') << "orientation " << c.orientation;
        // A DXF image is placed by its own vectors: the stored rows as they are.
        ASSERT_TRUE(sim::load_picture(name, p, why)) << why;
        EXPECT_EQ(p.width, 16);
        EXPECT_TRUE(dark(p, 1, 1));
        std::remove(name.c_str());
    }
}

TEST(PictureFiles, OneMessagePerCause) {
    const std::string good = jpeg_file("good.jpg", 0);
    // 0xEA60 is 234 * 256 + 96 = 60000, and 60000 * 60000 = 3.6e9 pixels, above the 100000000
    // limit.
    std::string big = good;  // the frame header says 60000 x 60000
    // The SOF0 marker is followed by a 2-byte length and a 1-byte precision, so the big-endian
    // height is at sof+5..6 and the width at sof+7..8.
    const size_t sof = big.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    big[sof + 5] = big[sof + 7] = static_cast<char>(0xea), big[sof + 6] = big[sof + 8] = 0x60;
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"cut.jpg", good.substr(0, good.size() / 2), "a damaged JPEG picture ("},
        {"big.jpg", big, "too large: 60000 x 60000 pixels, and plothost reads pictures of at most 100000000 pixels"},
        {"x.gif", "GIF89a\x01\x00\x01\x00", "not a PNG, JPEG or PNM picture"},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "a damaged PNG picture ("},
        {"cut.pgm", "P5\n4 2\n255\n\x01", "a damaged PNM picture (its data ends early)"},
    };
    for (const Case& c : cases) {
        std::ofstream(c.name, std::ios::binary) << c.bytes;
        sim::Picture p;
        std::string why;
        EXPECT_FALSE(sim::load_picture(c.name, p, why, true)) << c.name;
        // rfind(message, 0) == 0 checks only the prefix, so messages ending in "(" leave the
        // decoder's own detail unchecked; the PGM case claims 4 x 2 = 8 bytes of data but gives 1.
        EXPECT_EQ(why.rfind(c.message, 0), 0u) << c.name << ": " << why;
        std::remove(c.name);
    }
    std::remove("good.jpg");
}

}  // namespace
