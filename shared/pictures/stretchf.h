#pragma once
// Resampling of 24-bit pictures to any size, in two passes: first along the
// rows into a picture of the target width and the source height, then along
// the columns. A pass that shrinks averages the source pixels each target
// pixel covers, the partly covered pixels at both ends weighted by their
// covered fraction (measured in 1/256 of a pixel); a pass that enlarges
// interpolates linearly between the two nearest source pixels (positions in
// 16-bit fractions, pixel centres aligned). A pass that keeps its size copies.
// Each pass rounds to the nearest level; its weights sum to one in 15-bit
// (rows) or 16-bit (columns) fixed point, so no pass divides per pixel.
#include "shared/pictures/image.h"

namespace pictures {

// The source resampled to width x height; null when the source is empty or the
// size is not allowed.
Image24 stretchf(ConstImageView source, int width, int height);

// The source resampled into target, which keeps its size (nothing happens when
// either is empty). Target and source must not overlap.
void stretchf(ConstImageView source, ImageView target);

}  // namespace pictures
