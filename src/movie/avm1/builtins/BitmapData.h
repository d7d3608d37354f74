#pragma once
// flash.display.BitmapData for AVM1 movies: an object owning real pixels
// (display::BitmapPixels) that scripts read and write, draw into, filter and
// attach to clips.

#include <memory>

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/BitmapPixels.h"

namespace quorvane::movie::avm1::builtins {

// The pixels behind a BitmapData object; nullptr for other objects and for a
// disposed bitmap.
std::shared_ptr<display::BitmapPixels> BitmapPixelsOf(Object* o);

// A new BitmapData object showing these pixels (shared, not copied); nullptr
// when the class is gone.
Object* NewBitmapDataObject(Activation& act, std::shared_ptr<display::BitmapPixels> pixels);

// Installs flash.display.BitmapData (seen from SWF 8 on).
void InstallBitmapData(Runtime& rt);

}  // namespace quorvane::movie::avm1::builtins
