// The drawing methods of MovieClip: moveTo, lineTo, curveTo, clear, beginFill,
// beginGradientFill, beginBitmapFill, endFill, lineStyle and lineGradientStyle.
// They feed the clip's display::Drawing, which the renderer paints into the
// clip's own layer below its children.

#include <algorithm>
#include <cmath>

#include "movie/avm1/builtins/BitmapData.h"
#include "movie/avm1/builtins/Builtins.h"
#include "movie/avm1/builtins/Geom.h"
#include "movie/display/MovieClip.h"

namespace quorvane::movie::avm1::builtins {

using display::MovieClip;

namespace {

MovieClip* Clip(Object* self) { return dynamic_cast<MovieClip*>(self); }

constexpr size_t kMaxGradientStops = 15;

// A colour argument and an alpha percentage (100 when missing) as ARGB; none for a missing colour.
std::optional<uint32_t> Argb(Activation& act, const Value& rgb, const Value& alpha) {
  if (rgb.IsUndefined()) return std::nullopt;
  double c = act.ToNumber(rgb);
  if (std::isnan(c)) return std::nullopt;
  double a = alpha.IsUndefined() ? 100 : act.ToNumber(alpha);
  if (std::isnan(a)) a = 0;
  auto alphaByte = static_cast<uint32_t>(std::lround(std::clamp(a, 0.0, 100.0) * 2.55));
  return (alphaByte << 24) | (ToUint32(c) & 0xffffff);
}

double Number(Activation& act, Object* o, const char* name) {
  double v = act.ToNumber(act.Get(o, name));
  return std::isfinite(v) ? v : 0;
}

// A gradient or bitmap matrix argument in pixels, as the swf matrix that maps
// the gradient square (or bitmap pixels) to the clip's twips. Scripts give
// {matrixType: "box", x, y, w, h, r}, a flash.geom.Matrix (a, b, c, d, tx, ty)
// or the 3x3 form (a, b, d, e, g, h).
swf::Matrix GradientMatrix(Activation& act, Object* m, bool gradient) {
  swf::Matrix out;
  if (!m) {
    if (!gradient) out.a = out.d = 20;
    return out;
  }
  double a, b, c, d, tx, ty;
  if (act.ToString(act.Get(m, "matrixType")) == "box") {
    double x = Number(act, m, "x"), y = Number(act, m, "y"), w = Number(act, m, "w"), h = Number(act, m, "h"),
           r = Number(act, m, "r");
    a = std::cos(r) * w / 1638.4;
    b = std::sin(r) * w / 1638.4;
    c = -std::sin(r) * h / 1638.4;
    d = std::cos(r) * h / 1638.4;
    tx = x + w / 2;
    ty = y + h / 2;
  } else if (!act.Get(m, "tx").IsUndefined()) {
    a = Number(act, m, "a"), b = Number(act, m, "b"), c = Number(act, m, "c"), d = Number(act, m, "d");
    tx = Number(act, m, "tx"), ty = Number(act, m, "ty");
  } else {
    a = Number(act, m, "a"), b = Number(act, m, "b"), c = Number(act, m, "d"), d = Number(act, m, "e");
    tx = Number(act, m, "g"), ty = Number(act, m, "h");
  }
  if (!gradient) {
    // Bitmap pixels map to twips: the scale carries the twip factor.
    out.a = a * 20, out.b = b * 20, out.c = c * 20, out.d = d * 20;
  } else {
    out.a = a, out.b = b, out.c = c, out.d = d;
  }
  out.tx = static_cast<int32_t>(std::clamp(std::round(tx * 20), -2e9, 2e9));
  out.ty = static_cast<int32_t>(std::clamp(std::round(ty * 20), -2e9, 2e9));
  return out;
}

// beginGradientFill's and lineGradientStyle's arguments (type, colors, alphas,
// ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio) as a fill
// style; none when the call is not well formed: fewer than five or more than
// eight arguments, a type other than "linear" or "radial", arrays of different
// lengths, or a ratio at or below -1 or at or above 256.
std::optional<swf::FillStyle> GradientArgs(Activation& act, Args args) {
  if (args.size() < 5 || args.size() > 8) return std::nullopt;
  std::string type = act.ToString(args[0]);
  Object* colors = args[1].AsObject();
  Object* alphas = args[2].AsObject();
  Object* ratios = args[3].AsObject();
  if ((type != "linear" && type != "radial") || !colors || !alphas || !ratios) return std::nullopt;
  double nColors = act.ToNumber(act.Get(colors, "length"));
  double nAlphas = act.ToNumber(act.Get(alphas, "length"));
  double nRatios = act.ToNumber(act.Get(ratios, "length"));
  if (!(nColors >= 1) || nColors != nAlphas || nColors != nRatios) return std::nullopt;
  size_t n = std::min(static_cast<size_t>(nColors), kMaxGradientStops);
  swf::FillStyle style;
  style.kind = type == "linear" ? swf::FillKind::Linear : swf::FillKind::Radial;
  for (size_t i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    auto argb = Argb(act, act.Get(colors, k), act.Get(alphas, k)).value_or(0xff000000);
    double ratio = act.ToNumber(act.Get(ratios, k));
    if (ratio <= -1 || ratio >= 256) return std::nullopt;
    swf::GradientStop stop;
    // Fractions are cut toward zero; a ratio that is not a number counts as 0.
    stop.ratio = static_cast<uint8_t>(std::clamp(std::isnan(ratio) ? 0.0 : std::trunc(ratio), 0.0, 255.0));
    stop.color = display::RgbaFromArgb(argb);
    style.gradient.stops.push_back(stop);
  }
  style.matrix = GradientMatrix(act, Arg(args, 4).AsObject(), true);
  std::string spread = act.ToString(Arg(args, 5));
  style.gradient.spread = spread == "reflect"  ? swf::SpreadMode::Reflect
                          : spread == "repeat" ? swf::SpreadMode::Repeat
                                               : swf::SpreadMode::Pad;
  if (act.ToString(Arg(args, 6)) == "linearRGB") style.gradient.interpolation = swf::InterpolationMode::LinearRgb;
  double focal = args.size() > 7 ? act.ToNumber(args[7]) : 0;
  if (style.kind == swf::FillKind::Radial && std::isfinite(focal) && focal != 0) {
    style.kind = swf::FillKind::Focal;
    style.gradient.focalPoint = std::clamp(focal, -1.0, 1.0);
  }
  return style;
}

}  // namespace

void InstallDrawingMethods(Runtime& rt, Object* proto) {
  // Coordinates are kept in whole twips, as the player keeps them.
  auto twips = [](Activation& act, const Value& v) {
    double n = act.ToNumber(v);
    return std::isfinite(n) ? std::round(n * 20.0) / 20.0 : 0.0;
  };
  auto extend = [](MovieClip* mc, double x, double y) {
    display::Bounds p{x, y, x, y, true};
    mc->drawn.Add(p);
  };
  rt.Method(proto, "moveTo", [twips](Activation& act, Object* self, Args args) -> Value {
    if (auto* mc = Clip(self); mc && args.size() >= 2) {
      mc->penX = twips(act, args[0]);
      mc->penY = twips(act, args[1]);
      mc->drawing.MoveTo(mc->penX, mc->penY);
    }
    return Value();
  });
  rt.Method(proto, "lineTo", [twips, extend](Activation& act, Object* self, Args args) -> Value {
    if (auto* mc = Clip(self); mc && args.size() >= 2) {
      extend(mc, mc->penX, mc->penY);
      mc->penX = twips(act, args[0]);
      mc->penY = twips(act, args[1]);
      extend(mc, mc->penX, mc->penY);
      mc->drawing.LineTo(mc->penX, mc->penY);
    }
    return Value();
  });
  rt.Method(proto, "curveTo", [twips, extend](Activation& act, Object* self, Args args) -> Value {
    if (auto* mc = Clip(self); mc && args.size() >= 4) {
      extend(mc, mc->penX, mc->penY);
      double cx = twips(act, args[0]), cy = twips(act, args[1]);
      extend(mc, cx, cy);
      mc->penX = twips(act, args[2]);
      mc->penY = twips(act, args[3]);
      extend(mc, mc->penX, mc->penY);
      mc->drawing.CurveTo(cx, cy, mc->penX, mc->penY);
    }
    return Value();
  });
  rt.Method(proto, "clear", [](Activation&, Object* self, Args) -> Value {
    if (auto* mc = Clip(self)) {
      mc->drawn = display::Bounds();
      mc->penX = mc->penY = 0;
      mc->drawing.Clear();
    }
    return Value();
  });
  rt.Method(proto, "beginFill", [](Activation& act, Object* self, Args args) -> Value {
    if (auto* mc = Clip(self)) mc->drawing.BeginFill(Argb(act, Arg(args, 0), Arg(args, 1)));
    return Value();
  });
  rt.Method(proto, "beginGradientFill", [](Activation& act, Object* self, Args args) -> Value {
    auto* mc = Clip(self);
    if (!mc) return Value();
    // A call that is not well formed changes nothing, except that an undefined
    // type ends the fill as beginFill() does.
    if (auto style = GradientArgs(act, args))
      mc->drawing.BeginFill(*style);
    else if (Arg(args, 0).IsUndefined())
      mc->drawing.BeginFill(std::nullopt);
    return Value();
  });
  rt.Method(proto, "beginBitmapFill", [](Activation& act, Object* self, Args args) -> Value {
    auto* mc = Clip(self);
    if (!mc) return Value();
    auto pixels = BitmapPixelsOf(Arg(args, 0).AsObject());
    if (!pixels) {
      mc->drawing.BeginFill(std::nullopt);
      return Value();
    }
    swf::FillStyle style;
    style.kind = swf::FillKind::Bitmap;
    style.matrix = GradientMatrix(act, Arg(args, 1).AsObject(), false);
    style.repeat = args.size() > 2 ? act.ToBoolean(args[2]) : true;
    style.smooth = args.size() > 3 ? act.ToBoolean(args[3]) : false;
    mc->drawing.BeginFill(style, pixels);
    return Value();
  });
  rt.Method(proto, "endFill", [](Activation&, Object* self, Args) -> Value {
    if (auto* mc = Clip(self)) mc->drawing.EndFill();
    return Value();
  });
  // lineStyle(thickness, rgb, alpha, pixelHinting, noScale, capsStyle, jointStyle, miterLimit)
  rt.Method(proto, "lineStyle", [](Activation& act, Object* self, Args args) -> Value {
    auto* mc = Clip(self);
    if (!mc) return Value();
    double width = args.empty() || args[0].IsUndefined() ? std::nan("") : act.ToNumber(args[0]);
    if (std::isnan(width)) {
      mc->drawing.LineStyle(std::nullopt, 0);
      return Value();
    }
    auto color = Argb(act, args.size() > 1 ? args[1] : Value(0.0), Arg(args, 2)).value_or(0xff000000);
    swf::LineStyle style;
    style.width = static_cast<uint16_t>(std::lround(std::clamp(width, 0.0, 255.0) * 20));
    style.color = display::RgbaFromArgb(color);
    style.pixelHinting = args.size() > 3 && act.ToBoolean(args[3]);
    std::string scale = args.size() > 4 ? act.ToString(args[4]) : "normal";
    style.noHScale = scale == "none" || scale == "vertical";
    style.noVScale = scale == "none" || scale == "horizontal";
    std::string caps = args.size() > 5 ? act.ToString(args[5]) : "round";
    style.startCap = style.endCap = caps == "none" ? swf::CapStyle::None
                                    : caps == "square" ? swf::CapStyle::Square
                                                       : swf::CapStyle::Round;
    std::string joints = args.size() > 6 ? act.ToString(args[6]) : "round";
    style.join = joints == "miter" ? swf::JoinStyle::Miter
                 : joints == "bevel" ? swf::JoinStyle::Bevel
                                     : swf::JoinStyle::Round;
    double limit = args.size() > 7 ? act.ToNumber(args[7]) : 3;
    style.miterLimit = std::isfinite(limit) ? std::clamp(limit, 1.0, 255.0) : 3;
    mc->drawing.LineStyle(style);
    return Value();
  });
  // scrollRect: a rectangle (x, y, width, height) of the clip shown at its
  // origin; anything else shows it whole. Reading makes a new Rectangle.
  const uint16_t v8 = kDontEnum | kVersion8;
  rt.Accessor(
      proto, "scrollRect",
      [](Activation& act, Object* self, Args) -> Value {
        auto* mc = Clip(self);
        if (!mc || !mc->scrollRect) return Value();
        const display::Bounds& r = *mc->scrollRect;
        return Value(NewRectangle(act, r.xMin, r.yMin, r.xMax - r.xMin, r.yMax - r.yMin));
      },
      [](Activation& act, Object* self, Args args) -> Value {
        auto* mc = Clip(self);
        if (!mc) return Value();
        Object* r = Arg(args, 0).AsObject();
        if (!r) {
          mc->scrollRect.reset();
          return Value();
        }
        double x = Number(act, r, "x"), y = Number(act, r, "y");
        mc->scrollRect = display::Bounds{x, y, x + Number(act, r, "width"), y + Number(act, r, "height"), true};
        return Value();
      },
      v8);
  // opaqueBackground: a colour drawn under the clip's bounds; null or undefined for none.
  rt.Accessor(
      proto, "opaqueBackground",
      [](Activation&, Object* self, Args) -> Value {
        auto* mc = Clip(self);
        if (!mc || !mc->opaqueBackground) return Value();
        return Value(static_cast<double>(*mc->opaqueBackground));
      },
      [](Activation& act, Object* self, Args args) -> Value {
        auto* mc = Clip(self);
        if (!mc) return Value();
        if (Arg(args, 0).IsNullish())
          mc->opaqueBackground.reset();
        else
          mc->opaqueBackground = ToUint32(act.ToNumber(args[0])) & 0xffffff;
        return Value();
      },
      v8);
  rt.Method(proto, "lineGradientStyle", [](Activation& act, Object* self, Args args) -> Value {
    if (auto* mc = Clip(self))
      if (auto style = GradientArgs(act, args)) mc->drawing.LineFill(*style);
    return Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
