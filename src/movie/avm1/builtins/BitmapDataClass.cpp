// flash.display.BitmapData: real pixels (premultiplied ARGB) behind the
// script object. Every method answers -1 on a disposed bitmap and when its
// required arguments are missing, as the player does; rectangles and points
// are read from any object with x, y, width and height.

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

#include "movie/avm1/builtins/BitmapData.h"
#include "movie/avm1/builtins/Filters.h"
#include "movie/avm1/builtins/Geom.h"
#include "movie/display/BitmapGraphic.h"
#include "movie/display/MovieClip.h"
#include "movie/render/PerlinNoise.h"
#include "movie/render/PixelDrawing.h"
#include "movie/swf/Bitmap.h"
#include "movie/swf/Movie.h"

namespace quorvane::movie::avm1::builtins {

using display::BitmapPixels;
using display::Premultiply;
using display::Unpremultiply;

namespace {

class BitmapState : public NativeData {
 public:
  std::shared_ptr<BitmapPixels> pixels;
};

BitmapState* StateOf(Object* o) { return o ? dynamic_cast<BitmapState*>(o->nativeData.get()) : nullptr; }

// What methods answer: -1 for missing arguments or a disposed bitmap (and,
// as the player does, for some methods that worked), 0 for others that worked.
const Value kFailed(-1.0);
const Value kDone(0.0);

struct IntRect {
  int x = 0, y = 0, w = 0, h = 0;
};

int Int(Activation& act, const Value& v) { return ToInt32(act.ToNumber(v)); }

// A rectangle is any object whose x, y, width and height are all set.
bool RectArg(Activation& act, const Value& v, IntRect& r) {
  Object* o = v.AsObject();
  if (!o) return false;
  Value x = act.Get(o, "x"), y = act.Get(o, "y"), w = act.Get(o, "width"), h = act.Get(o, "height");
  if (x.IsUndefined() || y.IsUndefined() || w.IsUndefined() || h.IsUndefined()) return false;
  r = {Int(act, x), Int(act, y), Int(act, w), Int(act, h)};
  return true;
}

// A destination point: missing coordinates (or no object at all) count as 0.
void PointArg(Activation& act, const Value& v, int& x, int& y) {
  Object* o = v.AsObject();
  x = o ? Int(act, act.Get(o, "x")) : 0;
  y = o ? Int(act, act.Get(o, "y")) : 0;
}

// A point that must hold both coordinates itself (not through its prototype).
bool StrictPointArg(Activation& act, const Value& v, int& x, int& y) {
  Object* o = v.AsObject();
  if (!o || !o->HasOwn(act, "x") || !o->HasOwn(act, "y")) return false;
  x = Int(act, act.Get(o, "x")), y = Int(act, act.Get(o, "y"));
  return true;
}

// Limits a copy of src's rect to dst at (dx, dy) to the pixels both have.
bool ClipCopy(const BitmapPixels& src, const BitmapPixels& dst, IntRect& r, int& dx, int& dy) {
  if (r.x < 0) dx -= r.x, r.w += r.x, r.x = 0;
  if (r.y < 0) dy -= r.y, r.h += r.y, r.y = 0;
  if (dx < 0) r.x -= dx, r.w += dx, dx = 0;
  if (dy < 0) r.y -= dy, r.h += dy, dy = 0;
  r.w = std::min({r.w, src.width - r.x, dst.width - dx});
  r.h = std::min({r.h, src.height - r.y, dst.height - dy});
  return r.w > 0 && r.h > 0;
}

bool ClipRect(const BitmapPixels& p, IntRect& r) {
  int x1 = std::min(p.width, r.x + r.w), y1 = std::min(p.height, r.y + r.h);
  r.x = std::max(0, r.x), r.y = std::max(0, r.y);
  r.w = x1 - r.x, r.h = y1 - r.y;
  return r.w > 0 && r.h > 0;
}

// Straight ARGB into a bitmap's storage (opaque bitmaps keep full alpha).
uint32_t Store(const BitmapPixels& p, uint32_t argb) { return Premultiply(p.transparent ? argb : argb | 0xff000000u); }

// Noise values taken as a stored (premultiplied) word: colours above the
// alpha are cut down to it.
uint32_t AsPremultiplied(const BitmapPixels& p, uint32_t argb) {
  if (!p.transparent) return argb | 0xff000000u;
  uint32_t a = argb >> 24, out = a << 24;
  for (int shift : {16, 8, 0}) out |= std::min((argb >> shift) & 0xff, a) << shift;
  return out;
}

// A pixel as scripts read it: straight ARGB. Opaque bitmaps keep their words
// as stored, so a translucent word copied into one reads back unchanged.
uint32_t Read(const BitmapPixels& p, int x, int y) {
  return p.transparent ? Unpremultiply(p.At(x, y)) : p.At(x, y);
}

Value Signed(uint32_t v) { return Value(static_cast<double>(static_cast<int32_t>(v))); }

// The (source, sourceRect, destPoint) arguments that copying methods start
// with. The player answers -2 when the source is no bitmap, -3 when it is
// disposed and -4 when the rectangle is missing; 0 when all are usable.
struct SourceArgs {
  std::shared_ptr<BitmapPixels> src;
  IntRect r;
  int dx = 0, dy = 0;
};

int ReadSourceArgs(Activation& act, Args args, SourceArgs& out) {
  BitmapState* s = StateOf(Arg(args, 0).AsObject());
  if (!s) return -2;
  if (!s->pixels || !s->pixels->Valid()) return -3;
  out.src = s->pixels;
  if (!RectArg(act, Arg(args, 1), out.r)) return -4;
  PointArg(act, Arg(args, 2), out.dx, out.dy);
  return 0;
}

// The largest bitmap the player makes: 2880 pixels a side up to SWF 9, then
// 8191 a side and 16777215 pixels.
bool SizeAllowed(int version, double w, double h) {
  if (!(w > 0) || !(h > 0)) return false;
  if (version <= 9) return w <= 2880 && h <= 2880;
  return w <= 8191 && h <= 8191 && w * h < 16777216;
}

// The player's noise generator: a Park-Miller minimal standard sequence.
class Lehmer {
 public:
  // Seeds below 1 count as 1 - seed.
  explicit Lehmer(int32_t seed) {
    int64_t s = seed;
    if (s <= 0) s = 1 - s;
    s %= 2147483647;
    state_ = s == 0 ? 1 : s;
  }
  int32_t Next() {
    state_ = (state_ * 16807) % 2147483647;
    return static_cast<int32_t>(state_);
  }
  int Range(int low, int high) { return low + static_cast<int>(Next() % (high - low + 1)); }

 private:
  int64_t state_;
};

// A Galois shift register of maximal length: visits every value from 1 to
// its limit once before repeating (values above the limit are skipped). The
// register is 32 bits wide with its feedback taps in the low bits, so a seed
// with higher bits set shifts down into range; its first value is the seed's
// own once in range. Zero, which would stall it, becomes all ones.
class ShiftRegister {
 public:
  ShiftRegister(int64_t limit, int32_t seed) : limit_(std::max<int64_t>(limit, 1)) {
    static constexpr uint32_t kTaps[] = {0,        0,        0x3,      0x6,      0xC,      0x14,     0x30,
                                         0x60,     0xB8,     0x110,    0x240,    0x500,    0x829,    0x100D,
                                         0x2015,   0x6000,   0xD008,   0x12000,  0x20400,  0x40023,  0x90000,
                                         0x140000, 0x300000, 0x420000, 0xE10000};
    int bits = 2;
    while (bits < 24 && (int64_t{1} << bits) <= limit_) ++bits;
    taps_ = kTaps[bits];
    ones_ = (uint64_t{1} << bits) - 1;
    state_ = static_cast<uint32_t>(seed);
    if (state_ == 0) state_ = ones_;
    while (static_cast<int64_t>(state_) > limit_) Step();
  }
  // The current value; Next() moves on to the following one in range.
  int64_t Value() const { return static_cast<int64_t>(state_); }
  void Next() {
    do Step();
    while (static_cast<int64_t>(state_) > limit_);
  }
  int64_t Period() const { return limit_; }
  double State() const { return static_cast<double>(state_); }

 private:
  // High seed bits shifting down can cancel the taps out to zero; the
  // register then starts again from all ones.
  void Step() {
    state_ = (state_ & 1) ? (state_ >> 1) ^ taps_ : state_ >> 1;
    if (state_ == 0) state_ = ones_;
  }
  int64_t limit_;
  uint64_t taps_ = 0, ones_ = 3, state_ = 1;
};

Object* NewBitmapObject(Activation& act, std::shared_ptr<BitmapPixels> pixels) {
  Value ctor = act.Get(PackageObject(act.rt(), FlashPackage(act.rt()), "display"),
                       "BitmapData");
  auto* fn = dynamic_cast<FunctionObject*>(ctor.AsObject());
  if (!fn) return nullptr;
  Object* o = act.rt().Make<Object>(act.Get(fn, "prototype").AsObject());
  auto state = std::make_unique<BitmapState>();
  state->pixels = std::move(pixels);
  o->nativeData = std::move(state);
  return o;
}

std::shared_ptr<BitmapPixels> MakePixels(int w, int h, bool transparent, uint32_t fill) {
  auto p = std::make_shared<BitmapPixels>();
  p->width = w;
  p->height = h;
  p->transparent = transparent;
  p->data.assign(static_cast<size_t>(w) * h, Store(*p, fill));
  return p;
}

// A method of a live bitmap: fn runs with its pixels; -1 otherwise.
using PixelMethod = std::function<Value(Activation&, Object*, BitmapPixels&, Args)>;
NativeFunction OnPixels(PixelMethod fn) {
  return [fn = std::move(fn)](Activation& act, Object* self, Args args) -> Value {
    BitmapState* s = StateOf(self);
    if (!s || !s->pixels || !s->pixels->Valid()) return kFailed;
    std::shared_ptr<BitmapPixels> keep = s->pixels;
    return fn(act, self, *keep, args);
  };
}

display::Matrix2D MatrixArg(Activation& act, const Value& v) {
  Object* o = v.AsObject();
  return o ? MatrixOf(act, o) : display::Matrix2D{};
}

// Unpremultiplied channel access: 0 alpha, 1 red, 2 green, 3 blue.
int Channel(uint32_t argb, int c) { return (argb >> (24 - 8 * c)) & 0xff; }
uint32_t WithChannel(uint32_t argb, int c, int v) {
  int shift = 24 - 8 * c;
  return (argb & ~(0xffu << shift)) | (static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift);
}
// The channel bit (1 red, 2 green, 4 blue, 8 alpha) as a channel index; -1 for none.
int ChannelOfBit(int bit) { return bit == 1 ? 1 : bit == 2 ? 2 : bit == 4 ? 3 : bit == 8 ? 0 : -1; }

}  // namespace

Object* NewBitmapDataObject(Activation& act, std::shared_ptr<BitmapPixels> pixels) {
  return NewBitmapObject(act, std::move(pixels));
}

std::shared_ptr<BitmapPixels> BitmapPixelsOf(Object* o) {
  BitmapState* s = StateOf(o);
  return s && s->pixels && s->pixels->Valid() ? s->pixels : nullptr;
}

void InstallBitmapData(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  FunctionObject* ctor = rt.NewNative(
      "BitmapData", [](Activation&, Object*, Args) -> Value { return Value(); }, proto);
  // (width, height, transparent = true, fillColor = 0xffffffff) as pixels;
  // none for a size the player refuses.
  auto pixelsFor = [](Activation& act, Args args) -> std::shared_ptr<BitmapPixels> {
    if (args.size() < 2) return nullptr;
    double w = act.ToNumber(args[0]), h = act.ToNumber(args[1]);
    w = std::isfinite(w) ? std::trunc(w) : 0;
    h = std::isfinite(h) ? std::trunc(h) : 0;
    if (!SizeAllowed(act.SwfVersion(), w, h)) return nullptr;
    bool transparent = args.size() > 2 ? act.ToBoolean(args[2]) : true;
    uint32_t fill = args.size() > 3 ? ToUint32(act.ToNumber(args[3])) : 0xffffffffu;
    return MakePixels(static_cast<int>(w), static_cast<int>(h), transparent, fill);
  };
  auto setUp = [](Object* o, std::shared_ptr<BitmapPixels> pixels) {
    auto state = std::make_unique<BitmapState>();
    state->pixels = std::move(pixels);
    o->nativeData = std::move(state);
    return Value(o);
  };
  // new BitmapData(...) with a refused size makes no object at all.
  ctor->nativeConstruct = [proto, pixelsFor, setUp](Activation& act, Object*, Args args) -> Value {
    auto pixels = pixelsFor(act, args);
    return pixels ? setUp(act.rt().Make<Object>(proto), std::move(pixels)) : Value();
  };
  // super(...) sets up the subclass instance itself.
  ctor->superInit = [pixelsFor, setUp](Activation& act, Object* self, Args args) -> Value {
    auto pixels = pixelsFor(act, args);
    return pixels ? setUp(self, std::move(pixels)) : Value();
  };
  Object* display = PackageObject(rt, FlashPackage(rt), "display", kDontEnum | kVersion8);
  display->DefineValue("BitmapData", Value(static_cast<Object*>(ctor)), kDontEnum);

  auto getter = [&rt, proto](const char* name, std::function<Value(Activation&, BitmapPixels&)> get) {
    rt.Accessor(
        proto, name,
        [get](Activation& act, Object* self, Args) -> Value {
          BitmapState* s = StateOf(self);
          if (!s) return Value();
          if (!s->pixels || !s->pixels->Valid()) return kFailed;
          return get(act, *s->pixels);
        },
        nullptr, kVersion8);  // enumerable, as the player lists them
  };
  getter("width", [](Activation&, BitmapPixels& p) { return Value(static_cast<double>(p.width)); });
  getter("height", [](Activation&, BitmapPixels& p) { return Value(static_cast<double>(p.height)); });
  getter("transparent", [](Activation&, BitmapPixels& p) { return Value(p.transparent); });
  getter("rectangle", [](Activation& act, BitmapPixels& p) {
    return Value(NewRectangle(act, 0, 0, p.width, p.height));
  });

  rt.Method(proto, "getPixel", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 2) return kFailed;
              int x = Int(act, args[0]), y = Int(act, args[1]);
              if (!p.Inside(x, y)) return Value(0.0);
              return Value(static_cast<double>(Read(p, x, y) & 0xffffff));
            }));
  rt.Method(proto, "getPixel32", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 2) return kFailed;
              int x = Int(act, args[0]), y = Int(act, args[1]);
              if (!p.Inside(x, y)) return Value(0.0);
              return Signed(Read(p, x, y));
            }));
  rt.Method(proto, "setPixel", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 3) return kFailed;
              int x = Int(act, args[0]), y = Int(act, args[1]);
              if (!p.Inside(x, y)) return kDone;
              uint32_t alpha = p.At(x, y) & 0xff000000u;
              p.At(x, y) = Store(p, alpha | (ToUint32(act.ToNumber(args[2])) & 0xffffff));
              p.Changed();
              return kDone;
            }));
  rt.Method(proto, "setPixel32", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 3) return kFailed;
              int x = Int(act, args[0]), y = Int(act, args[1]);
              if (!p.Inside(x, y)) return kDone;
              p.At(x, y) = Store(p, ToUint32(act.ToNumber(args[2])));
              p.Changed();
              return kDone;
            }));
  rt.Method(proto, "fillRect", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              IntRect r;
              if (args.size() < 2 || !RectArg(act, args[0], r)) return kFailed;
              if (!ClipRect(p, r)) return kDone;
              uint32_t c = Store(p, ToUint32(act.ToNumber(args[1])));
              for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) p.At(x, y) = c;
              p.Changed();
              return kDone;
            }));
  rt.Method(proto, "clone", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args) -> Value {
              auto copy = std::make_shared<BitmapPixels>(p);
              copy->generation = 0;
              Object* o = NewBitmapObject(act, copy);
              return o ? Value(o) : Value();
            }));
  rt.Method(proto, "dispose", OnPixels([](Activation&, Object* self, BitmapPixels& p, Args) -> Value {
              // Clips showing it draw nothing from now on.
              p.width = p.height = 0;
              p.data.clear();
              p.data.shrink_to_fit();
              p.Changed();
              StateOf(self)->pixels.reset();
              return Value();
            }));
  rt.Method(proto, "floodFill", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 3) return kFailed;
              int x0 = Int(act, args[0]), y0 = Int(act, args[1]);
              // 1 when it filled, 0 for a start point outside or already of that colour.
              if (!p.Inside(x0, y0)) return kDone;
              uint32_t c = Store(p, ToUint32(act.ToNumber(args[2])));
              uint32_t from = p.At(x0, y0);
              if (from == c) return kDone;
              std::deque<std::pair<int, int>> todo{{x0, y0}};
              while (!todo.empty()) {
                auto [x, y] = todo.front();
                todo.pop_front();
                if (!p.Inside(x, y) || p.At(x, y) != from) continue;
                p.At(x, y) = c;
                todo.push_back({x + 1, y});
                todo.push_back({x - 1, y});
                todo.push_back({x, y + 1});
                todo.push_back({x, y - 1});
              }
              p.Changed();
              return Value(1.0);
            }));
  rt.Method(proto, "getColorBoundsRect", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 2) return kFailed;
              uint32_t mask = ToUint32(act.ToNumber(args[0])), color = ToUint32(act.ToNumber(args[1]));
              bool find = args.size() > 2 ? act.ToBoolean(args[2]) : true;
              // A pixel matches when its masked word equals the colour itself (not
              // masked): translucent bitmaps compare stored (premultiplied) words
              // with the colour premultiplied, opaque ones their colour bits only.
              uint32_t want = p.transparent ? Premultiply(color) : color & 0xffffff;
              auto Masked = [&](int x, int y) { return p.transparent ? p.At(x, y) & mask : Read(p, x, y) & mask & 0xffffff; };
              int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
              for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                  bool match = Masked(x, y) == want;
                  if (match != find) continue;
                  x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
              // The player's far corner starts at the origin and an answer whose far
              // corner is still there counts as nothing found: a match at (0, 0)
              // alone answers an empty rectangle.
              if (x1 <= 0 && y1 <= 0) return Value(NewRectangle(act, 0, 0, 0, 0));
              return Value(NewRectangle(act, x0, y0, x1 - x0 + 1, y1 - y0 + 1));
            }));
  // copyPixels(source, sourceRect, destPoint, alphaBitmap, alphaPoint, mergeAlpha)
  rt.Method(proto, "copyPixels", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 3) return kFailed;
              SourceArgs in;
              if (int code = ReadSourceArgs(act, args, in)) return Value(static_cast<double>(code));
              auto src = in.src;
              IntRect r = in.r;
              int dx = in.dx, dy = in.dy;
              auto alphaSrc = BitmapPixelsOf(Arg(args, 3).AsObject());
              int ax = 0, ay = 0;
              if (alphaSrc) PointArg(act, Arg(args, 4), ax, ay);
              bool merge = args.size() > 5 && act.ToBoolean(args[5]);
              int sx0 = r.x, sy0 = r.y;
              if (!ClipCopy(*src, p, r, dx, dy)) return Value();
              BitmapPixels from = *src;  // the source may be this bitmap
              for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x) {
                  uint32_t s = from.At(r.x + x, r.y + y);
                  if (!from.transparent) s |= 0xff000000u;
                  if (alphaSrc) {
                    int px = ax + (r.x - sx0) + x, py = ay + (r.y - sy0) + y;
                    uint32_t a = alphaSrc->Inside(px, py) ? alphaSrc->At(px, py) >> 24 : 0;
                    uint32_t u = Unpremultiply(s);
                    s = Premultiply((u & 0xffffff) | (((u >> 24) * a / 255) << 24));
                  }
                  // mergeAlpha lays the source over the destination (premultiplied,
                  // truncated); otherwise the source words replace it. An opaque
                  // destination, which cannot hold alpha, always has the source
                  // laid over it.
                  uint32_t& d = p.At(dx + x, dy + y);
                  if (merge || !p.transparent) {
                    uint32_t sa = s >> 24, out = 0;
                    for (int sh = 0; sh < 32; sh += 8) {
                      uint32_t sc = (s >> sh) & 0xff, dc = (d >> sh) & 0xff;
                      out |= std::min(255u, sc + dc * (255 - sa) / 255) << sh;
                    }
                    d = out;
                  } else {
                    d = s;
                  }
                  if (!p.transparent) d |= 0xff000000u;
                }
              p.Changed();
              return Value();
            }));
  rt.Method(proto, "colorTransform", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              // -2 without a rectangle, -3 without a ColorTransform; -1 when done.
              IntRect r;
              if (args.size() < 2) return kFailed;
              if (!RectArg(act, args[0], r)) return Value(-2.0);
              const ColorTransformValues* ct = ColorTransformOf(args[1].AsObject());
              if (!ct) return Value(-3.0);
              if (!ClipRect(p, r)) return kFailed;
              double mul[4] = {ct->alphaMultiplier, ct->redMultiplier, ct->greenMultiplier, ct->blueMultiplier};
              double add[4] = {ct->alphaOffset, ct->redOffset, ct->greenOffset, ct->blueOffset};
              for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) {
                  uint32_t u = Unpremultiply(p.At(x, y)), out = 0;
                  for (int c = 0; c < 4; ++c) {
                    double v = std::floor(Channel(u, c) * mul[c] + add[c]);
                    out = WithChannel(out, c, std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0, 255.0)) : 0);
                  }
                  p.At(x, y) = Store(p, out);
                }
              p.Changed();
              return kFailed;
            }));
  // copyChannel(source, sourceRect, destPoint, sourceChannel, destChannel)
  rt.Method(proto, "copyChannel", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 5) return kFailed;
              SourceArgs in;
              if (int code = ReadSourceArgs(act, args, in)) return Value(static_cast<double>(code));
              auto src = in.src;
              IntRect r = in.r;
              int dx = in.dx, dy = in.dy;
              int sc = ChannelOfBit(Int(act, args[3])), dc = ChannelOfBit(Int(act, args[4]));
              // -1 whatever happens next; a source channel that is not one bit copies zeros.
              if (dc < 0) return kFailed;
              if (!ClipCopy(*src, p, r, dx, dy)) return kFailed;
              BitmapPixels from = *src;
              for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x) {
                  int v = sc < 0 ? 0 : Channel(Unpremultiply(from.At(r.x + x, r.y + y)), sc);
                  uint32_t& d = p.At(dx + x, dy + y);
                  d = Store(p, WithChannel(Unpremultiply(d), dc, v));
                }
              p.Changed();
              return kFailed;
            }));
  rt.Method(proto, "scroll", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 2) return kFailed;
              int dx = Int(act, args[0]), dy = Int(act, args[1]);
              BitmapPixels from = p;
              IntRect r{0, 0, p.width, p.height};
              if (!ClipCopy(from, p, r, dx, dy)) return kDone;
              for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x) p.At(dx + x, dy + y) = from.At(r.x + x, r.y + y);
              p.Changed();
              return kDone;
            }));
  // threshold(source, sourceRect, destPoint, operation, threshold, color, mask, copySource): pixels count
  rt.Method(proto, "threshold", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 5) return kFailed;
              SourceArgs in;
              if (int code = ReadSourceArgs(act, args, in)) return Value(static_cast<double>(code));
              auto src = in.src;
              IntRect r = in.r;
              int dx = in.dx, dy = in.dy;
              std::string op = act.ToString(args[3]);
              uint32_t threshold = ToUint32(act.ToNumber(args[4]));
              uint32_t color = args.size() > 5 ? ToUint32(act.ToNumber(args[5])) : 0;
              uint32_t mask = args.size() > 6 ? ToUint32(act.ToNumber(args[6])) : 0xffffffffu;
              bool copySource = args.size() > 7 && act.ToBoolean(args[7]);
              // Source words are tested as stored (premultiplied); an
              // operation the player does not know tests "<".
              auto test = [&](uint32_t v) {
                v &= mask;
                uint32_t t = threshold & mask;
                if (op == "<=") return v <= t;
                if (op == ">") return v > t;
                if (op == ">=") return v >= t;
                if (op == "==") return v == t;
                if (op == "!=") return v != t;
                return v < t;
              };
              if (!ClipCopy(*src, p, r, dx, dy)) return Value(0.0);
              BitmapPixels from = *src;
              double count = 0;
              for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x) {
                  uint32_t s = from.At(r.x + x, r.y + y);
                  uint32_t& d = p.At(dx + x, dy + y);
                  if (test(s)) {
                    d = Premultiply(color);  // as stored in any bitmap, opaque ones too
                    ++count;
                  } else if (copySource) {
                    d = s;
                  }
                }
              p.Changed();
              return Value(count);
            }));
  // merge(source, sourceRect, destPoint, redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier)
  rt.Method(proto, "merge", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 6) return kFailed;
              SourceArgs in;
              if (int code = ReadSourceArgs(act, args, in)) return Value(static_cast<double>(code));
              auto src = in.src;
              IntRect r = in.r;
              int dx = in.dx, dy = in.dy;
              // Multipliers out of 0..256 are clamped; a missing alpha multiplier takes the source's alpha.
              int mult[4] = {args.size() > 6 ? Int(act, args[6]) : 256, Int(act, args[3]), Int(act, args[4]),
                             Int(act, args[5])};
              for (int& m : mult) m = std::clamp(m, 0, 256);
              if (!ClipCopy(*src, p, r, dx, dy)) return kFailed;  // -1 done or not
              BitmapPixels from = *src;
              for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x) {
                  uint32_t s = Unpremultiply(from.At(r.x + x, r.y + y));
                  uint32_t& dref = p.At(dx + x, dy + y);
                  uint32_t d = Unpremultiply(dref), out = 0;
                  for (int c = 0; c < 4; ++c) {
                    int m = mult[c];
                    int v = (Channel(s, c) * m + Channel(d, c) * (256 - m)) / 256;
                    out = WithChannel(out, c, v);
                  }
                  dref = Store(p, out);
                }
              p.Changed();
              return kFailed;
            }));
  // noise(randomSeed, low = 0, high = 255, channelOptions = 7, grayScale = false)
  rt.Method(proto, "noise", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.empty()) return kFailed;
              Lehmer rng(Int(act, args[0]));
              int low = args.size() > 1 ? std::clamp(Int(act, args[1]), 0, 255) : 0;
              int high = args.size() > 2 ? std::clamp(Int(act, args[2]), 0, 255) : 255;
              high = std::max(low, high);
              int channels = args.size() > 3 ? Int(act, args[3]) : 7;
              if (!p.transparent) channels &= 7;  // no alpha values drawn for opaque bitmaps
              bool gray = args.size() > 4 && act.ToBoolean(args[4]);
              for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                  uint32_t out = 0xff000000u;
                  if (gray) {
                    int v = rng.Range(low, high);
                    out |= (v << 16) | (v << 8) | v;
                    if (channels & 8) out = WithChannel(out, 0, rng.Range(low, high));
                  } else {
                    for (int bit : {1, 2, 4, 8})
                      if (channels & bit) out = WithChannel(out, ChannelOfBit(bit), rng.Range(low, high));
                      else if (bit != 8) out = WithChannel(out, ChannelOfBit(bit), 0);
                  }
                  p.At(x, y) = Store(p, out);
                }
              p.Changed();
              return kDone;
            }));
  // pixelDissolve(source, sourceRect, destPoint, randomSeed, numPixels, fillColor): the next seed.
  // Each call writes the area's first pixel and then numPixels more in the
  // order of a maximal-length shift register over the area, starting at the
  // seed's value and answering the value after the last one written, so calls
  // that pass the answered seed on cover every pixel once. A bitmap dissolving into
  // itself takes the fill colour instead of its own pixels.
  rt.Method(proto, "pixelDissolve", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 5) return kFailed;
              SourceArgs in;
              if (int code = ReadSourceArgs(act, args, in)) return Value(static_cast<double>(code));
              IntRect r = in.r;
              int dx = in.dx, dy = in.dy;
              int seed = Int(act, args[3]);
              int count = Int(act, args[4]);
              uint32_t fill = args.size() > 5 ? ToUint32(act.ToNumber(args[5])) : 0;
              if (!ClipCopy(*in.src, p, r, dx, dy)) return Value(static_cast<double>(seed));
              BitmapPixels from = *in.src;
              bool same = in.src.get() == &p;
              int64_t total = static_cast<int64_t>(r.w) * r.h;
              auto put = [&](int64_t k) {
                int x = static_cast<int>(k % r.w), y = static_cast<int>(k / r.w);
                p.At(dx + x, dy + y) = same ? Store(p, fill) : from.At(r.x + x, r.y + y);
              };
              put(0);
              // The count is an unsigned word: each step writes the current
              // value's pixel and moves on, so after one whole period every
              // pixel is written and further steps only turn the register.
              uint32_t steps = static_cast<uint32_t>(count);
              if (steps == 0 || total < 2) {
                p.Changed();
                return Value(static_cast<double>(seed));
              }
              ShiftRegister order(total - 1, seed);
              int64_t writes = std::min<int64_t>(steps, order.Period());
              for (int64_t i = 0; i < writes; ++i) {
                put(order.Value());
                order.Next();
              }
              for (int64_t i = 0; i < (steps - writes) % order.Period(); ++i) order.Next();
              p.Changed();
              return Value(order.State());
            }));
  // paletteMap(source, sourceRect, destPoint, redArray, greenArray, blueArray, alphaArray)
  rt.Method(proto, "paletteMap", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 3) return kFailed;
              SourceArgs in;
              if (int code = ReadSourceArgs(act, args, in)) return Value(static_cast<double>(code));
              auto src = in.src;
              IntRect r = in.r;
              int dx = in.dx, dy = in.dy;
              // Channel order of the arrays: red, green, blue, alpha; a missing one keeps the channel.
              std::vector<uint32_t> maps[4];
              for (int c = 0; c < 4; ++c) {
                Object* arr = Arg(args, 3 + c).AsObject();
                if (!arr) continue;
                maps[c].resize(256);
                for (int i = 0; i < 256; ++i) maps[c][i] = ToUint32(act.ToNumber(act.Get(arr, std::to_string(i))));
              }
              if (!ClipCopy(*src, p, r, dx, dy)) return Value();
              BitmapPixels from = *src;
              const int shifts[4] = {16, 8, 0, 24};
              for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x) {
                  uint32_t s = Unpremultiply(from.At(r.x + x, r.y + y));
                  uint32_t sum = 0;
                  for (int c = 0; c < 4; ++c) {
                    uint32_t v = (s >> shifts[c]) & 0xff;
                    sum += maps[c].empty() ? v << shifts[c] : maps[c][v];
                  }
                  p.At(dx + x, dy + y) = Store(p, sum);
                }
              p.Changed();
              return Value();
            }));
  // compare(other): 0 when equal, -2 when other is no live bitmap, -3/-4 for
  // other widths/heights, else a bitmap of differences.
  rt.Method(proto, "compare", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.empty()) return kFailed;
              BitmapState* os = StateOf(args[0].AsObject());
              if (!os || !os->pixels || !os->pixels->Valid()) return Value(-2.0);
              const BitmapPixels& o = *os->pixels;
              if (o.width != p.width) return Value(-3.0);
              if (o.height != p.height) return Value(-4.0);
              auto diff = MakePixels(p.width, p.height, true, 0);
              bool any = false;
              for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                  uint32_t a = Unpremultiply(p.At(x, y)), b = Unpremultiply(o.At(x, y));
                  if (a == b) continue;
                  any = true;
                  uint32_t out;
                  if ((a & 0xffffff) != (b & 0xffffff)) {
                    out = 0xff000000u;
                    for (int c = 1; c < 4; ++c) out = WithChannel(out, c, (Channel(a, c) - Channel(b, c)) & 0xff);
                  } else {
                    out = (((a >> 24) - (b >> 24)) & 0xff) << 24 | 0xffffff;
                  }
                  diff->At(x, y) = Premultiply(out);
                }
              if (!any) return Value(0.0);
              Object* obj = NewBitmapObject(act, diff);
              return obj ? Value(obj) : Value();
            }));
  // hitTest(firstPoint, firstAlphaThreshold, secondObject, secondBitmapPoint, secondAlphaThreshold)
  rt.Method(proto, "hitTest", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 3) return kFailed;
              // -2 for a bad first point, -3 for a second object that is no
              // live bitmap, rectangle or point, -4 for a bad second bitmap point.
              int fx, fy;
              if (!StrictPointArg(act, args[0], fx, fy)) return Value(-2.0);
              // Thresholds compare as signed numbers, but a fully transparent pixel never hits.
              int t1 = std::max(1, Int(act, args[1]));
              auto hitAt = [&](int x, int y) { return p.Inside(x, y) && static_cast<int>(p.At(x, y) >> 24) >= t1; };
              Object* second = args[2].AsObject();
              if (!second) return Value(-3.0);
              if (BitmapState* os = StateOf(second)) {
                if (!os->pixels || !os->pixels->Valid()) return Value(-3.0);
                auto other = os->pixels;
                int sx = 0, sy = 0;
                if (args.size() > 3 && !StrictPointArg(act, args[3], sx, sy)) return Value(-4.0);
                int t2 = args.size() > 4 ? std::max(1, Int(act, args[4])) : 1;
                for (int y = 0; y < other->height; ++y)
                  for (int x = 0; x < other->width; ++x)
                    if (static_cast<int>(other->At(x, y) >> 24) >= t2 && hitAt(sx + x - fx, sy + y - fy)) return Value(true);
                return Value(false);
              }
              if (IntRect r; RectArg(act, args[2], r)) {
                // The rectangle's far edges count too, as the player tests them.
                r.x -= fx, r.y -= fy, ++r.w, ++r.h;
                if (!ClipRect(p, r)) return Value(false);
                for (int y = r.y; y < r.y + r.h; ++y)
                  for (int x = r.x; x < r.x + r.w; ++x)
                    if (hitAt(x, y)) return Value(true);
                return Value(false);
              }
              int px, py;
              if (!StrictPointArg(act, args[2], px, py)) return Value(-3.0);
              return Value(hitAt(px - fx, py - fy));
            }));
  // draw(source, matrix, colorTransform, blendMode, clipRect, smoothing)
  rt.Method(proto, "draw", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.empty()) return kFailed;
              Object* source = args[0].AsObject();
              render::PixelDrawOptions o;
              o.matrix = MatrixArg(act, Arg(args, 1));
              if (const ColorTransformValues* ct = ColorTransformOf(Arg(args, 2).AsObject()))
                o.colorTransform = ct->ToDisplay();
              Value blend = Arg(args, 3);
              if (blend.IsString()) {
                int mode = display::BlendModeFromName(blend.AsString());
                if (mode > 0) o.blendMode = static_cast<uint8_t>(mode);
              } else if (blend.IsNumber()) {
                double n = blend.AsNumber();
                if (n >= 1 && n <= 14) o.blendMode = static_cast<uint8_t>(n);
              }
              IntRect clip;
              if (RectArg(act, Arg(args, 4), clip))
                o.clip = display::Bounds{double(clip.x), double(clip.y), double(clip.x + clip.w),
                                         double(clip.y + clip.h), true};
              o.smoothing = args.size() > 5 && act.ToBoolean(args[5]);
              if (auto bmp = BitmapPixelsOf(source)) {
                BitmapPixels copy = *bmp;
                render::DrawBitmapInto(p, copy, o);
              } else if (auto* obj = dynamic_cast<display::DisplayObject*>(source)) {
                render::DrawObjectInto(p, *obj, o);
              } else {
                return Value();
              }
              p.Changed();
              return Value();
            }));
  // applyFilter(source, sourceRect, destPoint, filter)
  rt.Method(proto, "applyFilter", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 4) return kFailed;
              SourceArgs in;
              if (int code = ReadSourceArgs(act, args, in)) return Value(static_cast<double>(code));
              const swf::Filter* f = FilterOf(args[3].AsObject());
              if (!f) return kFailed;
              BitmapPixels from = *in.src;
              render::FilterInto(p, from, in.r.x, in.r.y, in.r.w, in.r.h, in.dx, in.dy, *f);
              p.Changed();
              return Value(0.0);
            }));
  // generateFilterRect(sourceRect, filter): the rectangle the filter's result covers.
  rt.Method(proto, "generateFilterRect", OnPixels([](Activation& act, Object*, BitmapPixels&, Args args) -> Value {
              if (args.size() < 2) return kFailed;
              IntRect r;
              const swf::Filter* f = FilterOf(args[1].AsObject());
              if (!RectArg(act, args[0], r) || !f) return kFailed;
              double left = 0, top = 0, right = 0, bottom = 0;
              if (f->kind != swf::FilterKind::ColorMatrix && f->kind != swf::FilterKind::Convolution) {
                double bx = std::floor(f->blurX) * std::max(1, f->quality) / 2.0;
                double by = std::floor(f->blurY) * std::max(1, f->quality) / 2.0;
                double ox = std::cos(f->angle * M_PI / 180) * f->distance;
                double oy = std::sin(f->angle * M_PI / 180) * f->distance;
                left = bx + std::max(0.0, -ox), right = bx + std::max(0.0, ox);
                top = by + std::max(0.0, -oy), bottom = by + std::max(0.0, oy);
              }
              return Value(NewRectangle(act, r.x - std::ceil(left), r.y - std::ceil(top),
                                        r.w + std::ceil(left) + std::ceil(right),
                                        r.h + std::ceil(top) + std::ceil(bottom)));
            }));
  // perlinNoise(baseX, baseY, numOctaves, randomSeed, stitch, fractalNoise,
  // channelOptions = 7, grayScale = false, offsets = null): every pixel drawn
  // anew; offsets is a list of points moving each octave.
  rt.Method(proto, "perlinNoise", OnPixels([](Activation& act, Object*, BitmapPixels& p, Args args) -> Value {
              if (args.size() < 6) return kFailed;
              render::PerlinOptions o;
              o.baseX = act.ToNumber(args[0]);
              o.baseY = act.ToNumber(args[1]);
              o.octaves = Int(act, args[2]);
              Lehmer rng(Int(act, args[3]));
              o.stitch = act.ToBoolean(args[4]);
              o.fractal = act.ToBoolean(args[5]);
              o.channels = args.size() > 6 ? Int(act, args[6]) : 7;
              o.gray = args.size() > 7 && act.ToBoolean(args[7]);
              o.alpha = p.transparent;
              if (Object* list = args.size() > 8 ? args[8].AsObject() : nullptr) {
                int count = std::clamp(Int(act, act.Get(list, "length")), 0, 64);
                for (int i = 0; i < count; ++i) {
                  Object* point = act.Get(list, std::to_string(i)).AsObject();
                  double x = point ? act.ToNumber(act.Get(point, "x")) : 0;
                  double y = point ? act.ToNumber(act.Get(point, "y")) : 0;
                  o.offsets.emplace_back(std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0);
                }
              }
              std::vector<uint32_t> noise = render::PerlinNoise(p.width, p.height, o, [&rng] { return rng.Next(); });
              for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) p.At(x, y) = AsPremultiplied(p, noise[static_cast<size_t>(y) * p.width + x]);
              p.Changed();
              return Value();
            }));

  // MovieClip.attachBitmap(bitmap, depth, pixelSnapping, smoothing): the
  // bitmap shown at that depth, its pixels shared so later changes show.
  rt.Method(
      rt.movieClipProto, "attachBitmap",
      [](Activation& act, Object* self, Args args) -> Value {
        auto* mc = dynamic_cast<display::MovieClip*>(self);
        BitmapState* s = StateOf(Arg(args, 0).AsObject());
        if (!mc || !s || !s->pixels || args.size() < 2) return Value();
        int64_t depth = static_cast<int64_t>(ToInt32(act.ToNumber(args[1]))) + 16384;
        if (depth < 0 || depth > 2130706428) return Value();
        auto* b = act.rt().Make<display::BitmapGraphic>(*act.rt().stage, nullptr, mc->movie);
        b->pixels = s->pixels;
        b->smoothing = args.size() > 3 && act.ToBoolean(args[3]);
        b->placedByScript = true;
        if (display::DisplayObject* old = mc->ChildAtDepth(static_cast<int>(depth))) mc->RemoveChild(old);
        b->depth = static_cast<int>(depth);
        b->parent = mc;
        const_cast<std::map<int, display::DisplayObject*>&>(mc->Children())[b->depth] = b;
        return Value();
      },
      kDontEnum | kVersion8);

  // BitmapData.loadBitmap(linkageId): a bitmap exported from the movie's library.
  // The channel bits methods such as copyChannel take.
  ctor->DefineValue("RED_CHANNEL", Value(1.0), 0);
  ctor->DefineValue("GREEN_CHANNEL", Value(2.0), 0);
  ctor->DefineValue("BLUE_CHANNEL", Value(4.0), 0);
  ctor->DefineValue("ALPHA_CHANNEL", Value(8.0), 0);

  rt.Method(ctor, "loadBitmap", [](Activation& act, Object*, Args args) -> Value {
    if (args.empty()) return Value();
    std::string id = act.ToString(args[0]);
    display::MovieClip* root = act.rt().host.Level(0);
    if (!root || !root->movie) return Value();
    const swf::Character* c = root->movie->FindExport(id);
    if (!c || c->kind != swf::CharacterKind::Bitmap) return Value();
    swf::BitmapData decoded;
    try {
      decoded = swf::DecodeBitmap(c->body, c->tagCode, root->movie->jpegTables);
    } catch (const swf::SwfError&) {
      return Value();
    }
    auto pixels = std::make_shared<BitmapPixels>();
    pixels->width = decoded.width;
    pixels->height = decoded.height;
    pixels->transparent = true;
    pixels->data = std::move(decoded.pixels);
    if (!pixels->Valid()) return Value();
    Object* o = NewBitmapObject(act, pixels);
    return o ? Value(o) : Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
