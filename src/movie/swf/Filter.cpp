/*
 * Parses a PlaceObject3 filter list into Filter values: a count byte, then for each filter an id
 * byte that chooses which fields follow. Fields that a filter kind does not carry keep the Filter
 * defaults. Angles are converted from radians to degrees. Float fields that are NaN or infinite
 * become zero.
 */
#include "movie/swf/Filter.h"

#include <cmath>
#include <numbers>
#include <string>

namespace quorvane::movie::swf {

namespace {

void ReadRgba(ByteReader& r, uint32_t& rgb, double& alpha) {
  uint32_t red = r.U8(), green = r.U8(), blue = r.U8();
  // Packs the three colour bytes as 0xRRGGBB and keeps alpha separately, scaled to 0..1.
  rgb = (red << 16) | (green << 8) | blue;
  alpha = r.U8() / 255.0;
}

double Finite(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

std::vector<Filter> ReadFilterList(ByteReader& r) {
  std::vector<Filter> out;
  uint8_t count = r.U8();
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    Filter f;
    uint8_t id = r.U8();
    // Ids 0 to 7 are accepted here; DisplacementMap (8) only comes from scripts.
    if (id > 7) throw SwfError("unknown filter type " + std::to_string(id) + " in PlaceObject3");
    f.kind = static_cast<FilterKind>(id);
    switch (f.kind) {
      case FilterKind::DropShadow:
      case FilterKind::Glow: {
        ReadRgba(r, f.color, f.alpha);
        f.blurX = r.Fixed16();
        f.blurY = r.Fixed16();
        if (f.kind == FilterKind::DropShadow) {
          // The file stores radians: pi/2 (about 1.5708) becomes 90 degrees.
          f.angle = r.Fixed16() * 180 / std::numbers::pi;
          f.distance = r.Fixed16();
        }
        f.strength = r.Fixed8();
        uint8_t flags = r.U8();
        f.inner = flags & 0x80;
        f.knockout = flags & 0x40;
        f.compositeSource = flags & 0x20;
        // The low five bits are the pass count. Bevel-type records use only four, because their
        // 0x10 bit is onTop.
        f.quality = flags & 0x1f;
        break;
      }
      case FilterKind::Blur: {
        f.blurX = r.Fixed16();
        f.blurY = r.Fixed16();
        // Quality is the top five bits of the byte; the low three bits are not kept.
        f.quality = r.U8() >> 3;
        break;
      }
      case FilterKind::Bevel:
      case FilterKind::GradientGlow:
      case FilterKind::GradientBevel: {
        if (f.kind == FilterKind::Bevel) {
          ReadRgba(r, f.highlightColor, f.highlightAlpha);  // the highlight is written first
          ReadRgba(r, f.color, f.alpha);
        } else {
          uint8_t n = r.U8();
          f.stops.resize(n);
          // All colours come first and then all ratios, so the stops are filled in two passes.
          for (auto& s : f.stops) ReadRgba(r, s.rgb, s.alpha);
          for (auto& s : f.stops) s.ratio = r.U8();
        }
        f.blurX = r.Fixed16();
        f.blurY = r.Fixed16();
        f.angle = r.Fixed16() * 180 / std::numbers::pi;
        f.distance = r.Fixed16();
        f.strength = r.Fixed8();
        uint8_t flags = r.U8();
        f.inner = flags & 0x80;
        f.knockout = flags & 0x40;
        f.compositeSource = flags & 0x20;
        f.onTop = flags & 0x10;
        f.quality = flags & 0x0f;
        break;
      }
      case FilterKind::Convolution: {
        f.matrixX = r.U8();
        f.matrixY = r.U8();
        f.divisor = Finite(r.F32());
        f.bias = Finite(r.F32());
        size_t cells = size_t(f.matrixX) * f.matrixY;
        // Checked before resizing, so a short record that claims a 255 by 255 matrix throws
        // instead of allocating; each cell is a 4-byte float.
        if (cells * 4 > r.Remaining()) throw SwfError("convolution filter matrix runs past the end of PlaceObject3");
        f.kernel.resize(cells);
        for (auto& k : f.kernel) k = Finite(r.F32());
        ReadRgba(r, f.defaultColor, f.defaultAlpha);
        uint8_t flags = r.U8();
        f.clamp = flags & 0x02;
        f.preserveAlpha = flags & 0x01;
        break;
      }
      case FilterKind::ColorMatrix:
        for (auto& m : f.matrix) m = Finite(r.F32());
        break;
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace quorvane::movie::swf
