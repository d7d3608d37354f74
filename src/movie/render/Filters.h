#pragma once
// Bitmap filters on premultiplied ARGB32 pixels. The renderer draws a filtered
// object into an image of its own, grown by the filters' reach, applies the
// filters in order and composites the result in place.
//
// Sizes given to a filter (blur, distance) are object pixels; the matrix that
// maps them to device pixels (the parent's, the stage scale included) scales
// and turns them.

#include <cairo.h>

#include <cstdint>

#include "movie/swf/Filter.h"

namespace quorvane::movie::render {

// How far a filter's result may lie beyond what it is made from, in device pixels.
struct FilterReach {
  int left = 0, top = 0, right = 0, bottom = 0;
  void Add(const FilterReach& o) {
    left += o.left, top += o.top, right += o.right, bottom += o.bottom;
  }
};

FilterReach ReachOf(const swf::Filter& f, const cairo_matrix_t& m);

// Applies f to w x h pixels (stride in pixels) in place.
void ApplyFilter(uint32_t* pixels, int w, int h, int stride, const swf::Filter& f, const cairo_matrix_t& m);

}  // namespace quorvane::movie::render
