#pragma once
// The flash.geom package of SWF 8 movies: Point, Rectangle, Matrix,
// ColorTransform and Transform. Point, Rectangle and Matrix keep their numbers
// as ordinary properties, so scripts read and write them freely and any object
// carrying those properties serves as an argument; ColorTransform and
// Transform keep native state behind accessors. The runtime makes these
// objects itself for a clip's transform through the helpers below.

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/DisplayObject.h"
#include "movie/swf/ByteReader.h"

namespace quorvane::movie::avm1::builtins {

// The package object parent.<name>, made on first use.
Object* PackageObject(Runtime& rt, Object* parent, const char* name, uint16_t flags = kDontEnum);
// _global.flash, the package of the SWF 8 classes (hidden from older movies).
Object* FlashPackage(Runtime& rt);
// _global.flash.geom (seen from SWF 8 on).
Object* GeomPackage(Runtime& rt);

// A colour transform as scripts see it: multipliers and offsets as numbers.
struct ColorTransformValues {
  double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
  double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;

  static ColorTransformValues From(const swf::ColorTransform& c);
  // The display list keeps multipliers in 8.8 fixed point and whole offsets.
  swf::ColorTransform ToDisplay() const;
  // This transform applied after inner.
  ColorTransformValues Then(const ColorTransformValues& inner) const;
};

Object* NewPoint(Activation& act, const Value& x, const Value& y);
Object* NewRectangle(Activation& act, double x, double y, double width, double height);
Object* NewMatrix(Activation& act, const display::Matrix2D& m);
// The six numbers of a matrix-like object (a, b, c, d, tx, ty).
display::Matrix2D MatrixOf(Activation& act, Object* o);
Object* NewColorTransform(Activation& act, const ColorTransformValues& c);
// The values of a ColorTransform object; nullptr for any other object.
const ColorTransformValues* ColorTransformOf(Object* o);
// A Transform bound to a display object, and the object a Transform is bound to.
Object* NewTransform(Activation& act, display::DisplayObject* target);
display::DisplayObject* TransformTarget(Object* o);

}  // namespace quorvane::movie::avm1::builtins
