#pragma once
// Matrices and colour transforms of display objects, in stage pixels.

#include <cairo.h>

#include "movie/display/DisplayObject.h"
#include "movie/render/Paint.h"

namespace quorvane::movie::render {

// first, then then (cairo's order).
cairo_matrix_t Multiply(const cairo_matrix_t& first, const cairo_matrix_t& then);
// True when the matrix flattens everything (no area) or is not finite: nothing
// under it can be drawn or hit.
bool Degenerate(const cairo_matrix_t& m);

// The object's own transform: its pixels to its parent's pixels.
cairo_matrix_t LocalMatrix(const display::DisplayObject& obj);
// The object's pixels to stage pixels (levels are not transformed further).
cairo_matrix_t StageMatrix(const display::DisplayObject& obj);
// The object's own colour transform, its _alpha included.
Cxform LocalCxform(const display::DisplayObject& obj);

}  // namespace quorvane::movie::render
