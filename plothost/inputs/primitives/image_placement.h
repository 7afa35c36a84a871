// An image primitive on the sheet: its picture file found and loaded, turned upright in
// the sheet's axes, cut to its clipping boundary and the sheet, framed in host units.
#pragma once
#include <memory>
#include <string>

#include "geometry.h"
#include "session/image_source.h"

namespace primitives {

struct PlacedImage {
    std::shared_ptr<sim::Picture> picture;  // row 0 is the frame's top edge
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;    // frame, host units
    bool cut = false;                       // part of it lay outside the clip box
    bool clip_approximated = false;         // a polygonal boundary, cut to its bounds
    std::string path;                       // the picture file used
};

// The reasons place_image gives for an image that lies wholly off the sheet, or that is
// too small to take a host unit there.
inline constexpr const char* k_image_outside = "outside the sheet";
inline constexpr const char* k_image_too_small = "smaller than one host unit";

// `image` is an IMAGE primitive, `t` the placement (drawing -> host units), `clip` the box
// it must stay in, `folder` the drawing's folder. False with `why` when it cannot plot.
bool place_image(const Primitive& image, const Affine& t, const Box& clip, const std::string& folder,
                 PlacedImage& out, std::string& why);

}  // namespace primitives
