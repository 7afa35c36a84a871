// The host's side of a raster image: the request-52 packet that announces it,
// and the fetch and release callbacks through which the driver pulls its lines. Replies
// can be made to stop, fail, or carry fewer or more pixels than asked.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_sim.h"
#include "picture.h"

namespace sim {

// How the replies misbehave, by line index (-1: never).
struct ReplyFaults {
    int32_t stop_at = -1;   // this reply carries the stop flag (and no pixels)
    int32_t fail_at = -1;   // this reply carries the failure flag
    int32_t pixel_delta = 0;  // every reply has this many pixels more (or fewer) than asked
};

// One image on the page, as request 52 describes it.
struct ImageSpec {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // frame corners, host plot units
    int32_t kind = -1;         // -1: 0 for a monochrome picture, 2 for a colour one
    int32_t width = -1;        // pixels announced; -1: the picture's
    int32_t height = -1;
    int16_t transparent = 0;
    int16_t depth = 0;
    int16_t colour_index = 7;  // foreground of a monochrome image
};

// The fetch and release callbacks of one picture. The packet's pass-through value (offset
// 12) carries the source's address, so the callbacks find it from every request.
class ImageSource {
public:
    explicit ImageSource(Picture picture);
    ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    // The request-52 packet for this picture (the frame is kept for resampling).
    Packet request_packet(const ImageSpec& layout);

    Picture picture;
    ReplyFaults faults;
    // Called with the fraction of the frame fetched so far, for progress reports.
    std::function<void(double)> progress;
    std::vector<std::vector<uint8_t>> requests;  // every fetch request record (144 bytes)
    int32_t releases = 0;                        // release calls with a reply of ours
    int32_t foreign_releases = 0;                // release calls with anything else

    // Line index of a recorded request, and the pixel count asked for.
    static int32_t line_of(const std::vector<uint8_t>& request);
    static int32_t count_of(const std::vector<uint8_t>& request);
    // Replies handed out and not released yet.
    size_t outstanding() const;

    static void* __attribute__((cdecl)) fetch(void* request);
    static void __attribute__((cdecl)) release(void* reply);

private:
    struct Reply;
    void* answer(const uint8_t* request);
    void fill_line(uint8_t* out, int32_t n, int32_t asked, int32_t at, bool columns, bool colour) const;
    std::vector<Reply*> live_;
    ImageSpec spec_;  // of the last packet: the frame, for resampling
};

// Sends request 52 for the source's picture to the host's driver; the image is produced
// when the next plot-time request arrives. Each reply is the part of the picture under the
// rectangle its request names, resampled to the pixel count asked for (nearest pixel), in
// the order the printer places it (docs/raster-model.md): row order serves the picture's
// bottom row first, each row from right to left; column order its left column first,
// each column from bottom to top.
Packet send_image(Host& host, ImageSource& source, const ImageSpec& layout);

}  // namespace sim
