#include "movie/render/Paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvane::movie::render {

namespace {

double Clamp255(double v) { return std::clamp(v, 0.0, 255.0); }

double SrgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double c) {
  c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return std::clamp(c, 0.0, 1.0);
}

RampColour RampOf(const swf::Rgba& c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

// The table as cairo colour stops: entry i covers offsets i/256 up to
// (i + 1)/256. Entries where the table runs straight on are left out, so a
// plain gradient costs cairo no more stops than it has.
void AddRampStops(cairo_pattern_t* p, const std::array<RampColour, 256>& t) {
  auto add = [&](int i, double offset) {
    cairo_pattern_add_color_stop_rgba(p, offset, t[i].r, t[i].g, t[i].b, t[i].a);
  };
  auto bends = [&](int i) {
    auto bend = [&](double RampColour::*ch) { return std::fabs(t[i - 1].*ch + t[i + 1].*ch - 2 * (t[i].*ch)); };
    constexpr double kStraight = 1e-7;
    return bend(&RampColour::r) > kStraight || bend(&RampColour::g) > kStraight || bend(&RampColour::b) > kStraight ||
           bend(&RampColour::a) > kStraight;
  };
  add(0, 0);
  for (int i = 1; i < 255; ++i)
    if (bends(i)) add(i, i / 256.0);
  add(255, 255 / 256.0);
  add(255, 1);
}

}  // namespace

std::array<RampColour, 256> GradientRamp(const std::vector<RampStop>& stops, bool linearRgb) {
  std::array<RampColour, 256> t{};
  if (stops.empty()) return t;
  auto light = [&](RampColour c) {
    if (linearRgb) c = {SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b), c.a};
    return c;
  };
  // The stop ahead moves on by at most one stop an entry, once the entry is
  // past its ratio. Entry i blends the stop behind and the stop ahead; when
  // the one ahead lies at or below the one behind, the entry shows the stop
  // behind, so stops sharing a ratio each get an entry of their own.
  size_t last = stops.size() - 1, ahead = 0;
  for (int i = 0; i < 256; ++i) {
    bool moved = ahead < last && i > stops[ahead].ratio;
    if (moved) ++ahead;
    RampColour c;
    if (ahead == 0 || (!moved && i > stops[ahead].ratio)) {
      c = stops[ahead].colour;
    } else {
      const RampStop& lo = stops[ahead - 1];
      const RampStop& hi = stops[ahead];
      double span = double(hi.ratio) - lo.ratio;
      double f = span > 0 ? std::clamp((i - lo.ratio) / span, 0.0, 1.0) : 0.0;
      RampColour a = light(lo.colour), b = light(hi.colour);
      c = {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
      if (linearRgb) c = {LinearToSrgb(c.r), LinearToSrgb(c.g), LinearToSrgb(c.b), c.a};
    }
    t[i] = c;
  }
  return t;
}

Cxform Cxform::From(const swf::ColorTransform& c, double alphaPercent) {
  Cxform x;
  x.rm = c.rMul;
  x.gm = c.gMul;
  x.bm = c.bMul;
  x.am = std::isfinite(alphaPercent) ? alphaPercent / 100.0 : 1.0;
  x.ra = c.rAdd;
  x.ga = c.gAdd;
  x.ba = c.bAdd;
  x.aa = c.aAdd;
  return x;
}

Cxform Cxform::Then(const Cxform& o) const {
  Cxform r;
  r.rm = rm * o.rm;
  r.gm = gm * o.gm;
  r.bm = bm * o.bm;
  r.am = am * o.am;
  r.ra = ra * o.rm + o.ra;
  r.ga = ga * o.gm + o.ga;
  r.ba = ba * o.bm + o.ba;
  r.aa = aa * o.am + o.aa;
  return r;
}

bool Cxform::IsIdentity() const {
  return rm == 1 && gm == 1 && bm == 1 && am == 1 && ra == 0 && ga == 0 && ba == 0 && aa == 0;
}

bool Cxform::OnlyAlpha() const { return rm == 1 && gm == 1 && bm == 1 && ra == 0 && ga == 0 && ba == 0 && aa == 0; }

swf::Rgba Cxform::Apply(const swf::Rgba& c) const {
  auto ch = [](uint8_t v, double m, double a) { return static_cast<uint8_t>(std::lround(Clamp255(v * m + a))); };
  return {ch(c.r, rm, ra), ch(c.g, gm, ga), ch(c.b, bm, ba), ch(c.a, am, aa)};
}

void Cxform::ApplyPremultiplied(uint32_t* px, size_t n) const {
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = px[i];
    double a = p >> 24;
    if (a == 0 && aa <= 0) {
      px[i] = 0;
      continue;
    }
    // Unpremultiply, transform, premultiply.
    double r = a ? ((p >> 16) & 0xff) * 255.0 / a : 0, g = a ? ((p >> 8) & 0xff) * 255.0 / a : 0,
           b = a ? (p & 0xff) * 255.0 / a : 0;
    double na = Clamp255(a * am + aa);
    double nr = Clamp255(r * rm + ra), ng = Clamp255(g * gm + ga), nb = Clamp255(b * bm + ba);
    auto q = [&](double c) { return static_cast<uint32_t>(std::lround(c * na / 255.0)); };
    px[i] = (static_cast<uint32_t>(std::lround(na)) << 24) | (q(nr) << 16) | (q(ng) << 8) | q(nb);
  }
}

cairo_matrix_t ToCairo(const swf::Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}

SurfacePtr TintCache::Get(const SurfacePtr& source, const Cxform& cx) {
  auto key = std::make_pair(source.get(), cx);
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.source.lock() == source) {
    it->second.age = 0;
    return it->second.surface;
  }
  int w = cairo_image_surface_get_width(source.get()), h = cairo_image_surface_get_height(source.get());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return source;
  }
  cairo_surface_flush(source.get());
  cairo_surface_flush(s);
  const unsigned char* src = cairo_image_surface_get_data(source.get());
  unsigned char* dst = cairo_image_surface_get_data(s);
  int ss = cairo_image_surface_get_stride(source.get()), ds = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    std::memcpy(dst + size_t(y) * ds, src + size_t(y) * ss, size_t(w) * 4);
    cx.ApplyPremultiplied(reinterpret_cast<uint32_t*>(dst + size_t(y) * ds), w);
  }
  cairo_surface_mark_dirty(s);
  Entry e;
  e.surface = MakeSurface(s);
  e.source = source;
  entries_[key] = e;
  return e.surface;
}

void TintCache::EndFrame() {
  // Keep recent tints; an animated tint makes a new one every frame, so the cache stays small.
  int maxAge = entries_.size() > 48 ? 1 : 30;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (++it->second.age > maxAge || it->second.source.expired())
      it = entries_.erase(it);
    else
      ++it;
  }
}

cairo_pattern_t* MakeSolidPattern(const swf::Rgba& c, const Cxform& cx) {
  swf::Rgba t = cx.Apply(c);
  if (t.a == 0) return nullptr;
  return cairo_pattern_create_rgba(t.r / 255.0, t.g / 255.0, t.b / 255.0, t.a / 255.0);
}

cairo_pattern_t* MakeFillPattern(const swf::FillStyle& fill, const Cxform& cx, PaintContext& ctx) {
  switch (fill.kind) {
    case swf::FillKind::Solid: return MakeSolidPattern(fill.color, cx);
    case swf::FillKind::Linear:
    case swf::FillKind::Radial:
    case swf::FillKind::Focal: {
      const auto& stops = fill.gradient.stops;
      if (stops.empty()) return nullptr;
      // The gradient square spans -16384..16384; the pattern uses -1..1 so that its
      // coordinates stay small (pixman works in 16.16 fixed point).
      cairo_matrix_t unit;
      cairo_matrix_init_scale(&unit, 16384, 16384);
      cairo_matrix_t g = ToCairo(fill.matrix);
      cairo_matrix_t m;
      cairo_matrix_multiply(&m, &unit, &g);
      if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) {
        // A collapsed gradient shows its last colour.
        return MakeSolidPattern(stops.back().color, cx);
      }
      cairo_pattern_t* p;
      if (fill.kind == swf::FillKind::Linear)
        p = cairo_pattern_create_linear(-1, 0, 1, 0);
      else
        p = cairo_pattern_create_radial(fill.kind == swf::FillKind::Focal ? fill.gradient.focalPoint : 0, 0, 0, 0, 0, 1);
      std::vector<RampStop> ramp;
      ramp.reserve(stops.size());
      for (const auto& stop : stops) ramp.push_back({stop.ratio, RampOf(cx.Apply(stop.color))});
      AddRampStops(p, GradientRamp(ramp, fill.gradient.interpolation == swf::InterpolationMode::LinearRgb));
      switch (fill.gradient.spread) {
        case swf::SpreadMode::Pad: cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD); break;
        case swf::SpreadMode::Reflect: cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT); break;
        case swf::SpreadMode::Repeat: cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT); break;
      }
      if (ctx.device) {
        // Device pixel centres moved back towards the top left corner, through
        // fill space; a hair short of it, so that no sample lands exactly on
        // the seam of a repeating gradient.
        cairo_matrix_t toFill = *ctx.device, corner, shifted;
        if (cairo_matrix_invert(&toFill) == CAIRO_STATUS_SUCCESS) {
          cairo_matrix_init_translate(&corner, -0.45, -0.45);
          cairo_matrix_multiply(&shifted, ctx.device, &corner);
          cairo_matrix_multiply(&shifted, &shifted, &toFill);
          cairo_matrix_multiply(&m, &shifted, &m);
        }
      }
      cairo_pattern_set_matrix(p, &m);
      return p;
    }
    case swf::FillKind::Bitmap: {
      SurfacePtr bmp = ctx.bitmap ? ctx.bitmap : ctx.assets ? ctx.assets->Bitmap(fill.bitmapId) : nullptr;
      if (!bmp) return nullptr;  // a missing bitmap draws nothing
      cairo_matrix_t m = ToCairo(fill.matrix);
      if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return nullptr;
      SurfacePtr src = bmp;
      if (!cx.IsIdentity() && !(cx.OnlyAlpha() && cx.am >= 1) && ctx.tints) src = ctx.tints->Get(bmp, cx);
      cairo_pattern_t* p = cairo_pattern_create_for_surface(src.get());
      cairo_pattern_set_extend(p, fill.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
      cairo_pattern_set_filter(p, fill.smooth && ctx.smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
      cairo_pattern_set_matrix(p, &m);
      return p;
    }
  }
  return nullptr;
}

}  // namespace quorvane::movie::render
