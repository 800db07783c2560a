#pragma once
#include <gtest/gtest.h>

#include "shared/pictures/load.h"

namespace pictures {

// Whatever the bytes, decoding returns either a picture of an allowed size or
// a clean error that carries no picture.
inline void expectSane(const LoadResult& r) {
  if (r.ok()) {
    EXPECT_FALSE(r.image.isNull());
    EXPECT_TRUE(sizeAllowed(r.image.width(), r.image.height()));
  } else {
    EXPECT_TRUE(r.image.isNull());
  }
}

}  // namespace pictures
