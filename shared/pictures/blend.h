#pragma once
// Drawing 24-bit pictures onto each other: masked blending (stones, star points
// and markers of the Go board; pieces of the Shogi board), copying, filling,
// tinting and tiling. Every operation clips to the destination; nothing is
// drawn outside it. Sub-rectangles of sheets are passed as views (ConstImageView::sub),
// so a piece block is blended straight from its sheet without a copy.
#include <cstdint>

#include "shared/pictures/image.h"

namespace pictures {

// Go boards: picture through mask onto dst with its top-left at (x, y) and
// opacity 0..255. Per pixel and channel, with m the mask's value of that
// channel and o = opacity * m / 255: dst = (255 - o) * dst / 256 + o * pic / 256,
// every division truncating. The drawn area is the overlap of picture and mask
// (both from their top-left), clipped to dst.
void blendMasked(ImageView dst, int x, int y, ConstImageView picture, ConstImageView mask,
                 int opacity);

// Shogi pieces: piece through mask onto dst with its top-left at (x, y) and
// opacity 0..255. Per pixel and channel whose mask value q is not 0, with
// a = opacity * q / 256: dst = ((255 - a) * dst + a * piece) / 256, truncating.
// Channels with q = 0 are left alone. Clipped like blendMasked.
void blendPiece(ImageView dst, int x, int y, ConstImageView piece, ConstImageView mask,
                int opacity);

// One colour laid over the rectangle with the Go rule at full mask:
// o = opacity, dst = (255 - o) * dst / 256 + o * colour / 256.
void blendColor(ImageView dst, Rect area, Rgb color, int opacity);

// Copies the source onto dst with its top-left at (x, y), clipped to dst.
// The two may be views of one picture only when the areas do not overlap.
void copyInto(ImageView dst, int x, int y, ConstImageView source);

// Fills the rectangle (clipped) with one colour.
void fill(ImageView dst, Rect area, Rgb color);

// Adds to every pixel's channels in the rectangle (clipped), saturating at 255
// (the last-move tint is {10, 10, 50}, the destination tint {15, 15, 15}).
void addToChannels(ImageView dst, Rect area, Rgb add);

// Repeats the tile over all of dst, starting with a whole tile at the top-left.
void tile(ImageView dst, ConstImageView tilePicture);

}  // namespace pictures
