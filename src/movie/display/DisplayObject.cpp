#include "movie/display/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "movie/avm1/Activation.h"
#include "movie/display/EditText.h"
#include "movie/display/HitTest.h"
#include "movie/display/MovieClip.h"
#include "movie/display/Stage.h"
#include "movie/render/TextLayout.h"

namespace quorvane::movie::display {

using avm1::Activation;
using avm1::Value;

namespace {
const char* const kPropertyNames[kPropCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
}

int DisplayPropertyIndex(std::string_view name) {
  if (name.empty() || name[0] != '_') return -1;
  for (int i = 0; i < kPropCount; ++i)
    if (avm1::EqualsIgnoreCase(name, kPropertyNames[i])) return i;
  return -1;
}

namespace {
const char* const kBlendModeNames[] = {"normal", "normal", "layer", "multiply", "screen", "lighten", "darken",
                                       "difference", "add", "subtract", "invert", "alpha", "erase", "overlay",
                                       "hardlight"};
}

const char* BlendModeName(uint8_t mode) {
  return mode < std::size(kBlendModeNames) ? kBlendModeNames[mode] : "normal";
}

int BlendModeFromName(std::string_view name) {
  for (size_t i = 1; i < std::size(kBlendModeNames); ++i)
    if (name == kBlendModeNames[i]) return static_cast<int>(i);
  return -1;
}

Matrix2D Matrix2D::Inverse() const {
  const double det = a * d - b * c;
  if (det == 0) return {};
  Matrix2D r{d / det, -b / det, -c / det, a / det, 0, 0};
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

void Bounds::Add(const Bounds& b) {
  if (!b.valid) return;
  if (!valid) {
    *this = b;
    return;
  }
  xMin = std::min(xMin, b.xMin);
  yMin = std::min(yMin, b.yMin);
  xMax = std::max(xMax, b.xMax);
  yMax = std::max(yMax, b.yMax);
}

DisplayObject::DisplayObject(Stage& s, avm1::Object* proto, std::shared_ptr<const swf::Movie> m)
    : avm1::Object(proto), stage(s), movie(std::move(m)) {}

void DisplayObject::Trace(std::vector<avm1::GcCell*>& work) const {
  avm1::Object::Trace(work);
  avm1::Mark(work, parent);
  avm1::Mark(work, maskedBy);
  avm1::Mark(work, masking);
}

bool DisplayObject::GetLocal(Activation& act, std::string_view n, Value& out, avm1::Object* receiver) {
  if (avm1::Object::GetLocal(act, n, out, receiver)) return true;
  bool cs = act.CaseSensitive();
  bool magic = !n.empty() && n[0] == '_';
  if (magic) {
    auto eq = [&](std::string_view a) { return cs ? n == a : avm1::EqualsIgnoreCase(n, a); };
    if (eq("_root")) {
      out = Value(static_cast<avm1::Object*>(AvmRoot()));
      return true;
    }
    if (eq("_parent")) {
      // A root's _parent is undefined, whatever the prototypes hold.
      if (!parent) {
        out = Value();
        return true;
      }
      out = Value(static_cast<avm1::Object*>(parent));
      return true;
    }
    if (act.SwfVersion() >= 6 && eq("_global")) {
      out = Value(act.rt().global);
      return true;
    }
    // "_flash" is an old synonym of "_level".
    auto prefix = [&](std::string_view p) {
      std::string_view head = n.substr(0, p.size());
      return cs ? head == p : avm1::EqualsIgnoreCase(head, p);
    };
    if (n.size() >= 6 && (prefix("_level") || prefix("_flash"))) {
      // The level number is read as far as it goes ("_level" and "_level0a"
      // are level 0) and wraps as 32-bit numbers do; a level that is not
      // there reads as undefined, whatever the prototypes hold.
      std::string_view rest = n.substr(6);
      size_t i = 0;
      const bool negative = !rest.empty() && rest[0] == '-';
      if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) ++i;
      uint32_t level = 0;
      for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
        level = level * 10 + static_cast<uint32_t>(rest[i] - '0');
      const auto number = static_cast<int32_t>(negative ? 0u - level : level);
      MovieClip* l = number >= 0 ? act.rt().host.Level(number) : nullptr;
      out = l ? Value(static_cast<avm1::Object*>(l)) : Value();
      return true;
    }
  }
  {
    if (DisplayObject* child = FindChild(n, cs)) {
      // A graphic has no script object of its own: it stands for its parent.
      out = Value(static_cast<avm1::Object*>(child->IsScriptable() ? child : this));
      return true;
    }
  }
  if (magic) {
    int idx = DisplayPropertyIndex(n);
    if (idx >= 0) {
      out = GetDisplayProperty(act, idx);
      return true;
    }
  }
  return false;
}

bool DisplayObject::HasOwn(Activation& act, std::string_view n) {
  if (avm1::Object::HasOwn(act, n)) return true;
  bool cs = act.CaseSensitive();
  if (!n.empty() && n[0] == '_') {
    if (cs ? (n == "_root" || n == "_parent") : (avm1::EqualsIgnoreCase(n, "_root") || avm1::EqualsIgnoreCase(n, "_parent")))
      return n.size() != 7 || parent != nullptr;
    if (n.size() >= 6 && (avm1::EqualsIgnoreCase(n.substr(0, 6), "_level") || avm1::EqualsIgnoreCase(n.substr(0, 6), "_flash")))
      return true;
    if (DisplayPropertyIndex(n) >= 0) return true;
  }
  return FindChild(n, cs) != nullptr;
}

bool DisplayObject::SetSpecial(Activation& act, std::string_view n, const Value& value) {
  if (props_.Find(n, act.CaseSensitive())) return false;
  int idx = DisplayPropertyIndex(n);
  if (idx < 0) return false;
  SetDisplayProperty(act, idx, value);
  return true;
}

MovieClip* DisplayObject::Level() {
  DisplayObject* d = this;
  while (d->parent) d = d->parent;
  return d->AsMovieClip();
}

bool DisplayObject::ShowsFocusRect() {
  if (SwfVersion() >= 6 && focusRect) return *focusRect;
  MovieClip* level = Level();
  return !level || level->focusRect.value_or(true);
}

MovieClip* DisplayObject::AvmRoot() {
  DisplayObject* d = this;
  while (d->parent) {
    if (MovieClip* mc = d->AsMovieClip(); mc && mc->lockRoot) return mc;
    d = d->parent;
  }
  return d->AsMovieClip();
}

std::string DisplayObject::DotPath() const {
  if (!parent) {
    const MovieClip* mc = const_cast<DisplayObject*>(this)->AsMovieClip();
    return "_level" + std::to_string(mc && mc->level >= 0 ? mc->level : 0);
  }
  return parent->DotPath() + "." + name;
}

std::string DisplayObject::CreatedPath() const {
  if (!parent) return DotPath();
  return parent->CreatedPath() + "." + createdName.value_or(name);
}

std::string DisplayObject::SlashPath() const {
  if (!parent) {
    const MovieClip* mc = const_cast<DisplayObject*>(this)->AsMovieClip();
    if (mc && mc->level > 0) return "_level" + std::to_string(mc->level);
    return "/";
  }
  std::string p = parent->SlashPath();
  if (p == "/") return "/" + name;
  return p + "/" + name;
}

Bounds DisplayObject::LocalBounds() const { return {}; }

void DisplayObject::Transform(double& px, double& py) const {
  Matrix2D m = LocalMatrix();
  double nx = m.a * px + m.c * py + m.tx;
  double ny = m.b * px + m.d * py + m.ty;
  px = nx;
  py = ny;
}

Matrix2D DisplayObject::LocalMatrix() const {
  double rad = rotation * M_PI / 180.0;
  double sx = xscale / 100.0, sy = yscale / 100.0;
  return {std::cos(rad) * sx, std::sin(rad) * sx, -std::sin(rad + skew) * sy, std::cos(rad + skew) * sy, x, y};
}

void DisplayObject::SetLocalMatrix(const Matrix2D& m, SetBy by) {
  if (by == SetBy::Script) transformedByScript = true;
  x = m.tx;
  y = m.ty;
  xscale = std::sqrt(m.a * m.a + m.b * m.b) * 100.0;
  yscale = std::sqrt(m.c * m.c + m.d * m.d) * 100.0;
  rotation = std::atan2(m.b, m.a) * 180.0 / M_PI;
  // Both scales are lengths; a mirrored matrix shows as a y axis turned half a circle.
  double s = std::atan2(-m.c, m.d) - std::atan2(m.b, m.a);
  while (s > M_PI) s -= 2 * M_PI;
  while (s <= -M_PI) s += 2 * M_PI;
  skew = std::fabs(s) < 1e-9 ? 0 : s;
}

Matrix2D DisplayObject::ConcatenatedMatrix() const {
  Matrix2D m;
  for (const DisplayObject* o = this; o; o = o->parent) m = o->LocalMatrix().Then(m);
  return m;
}

swf::ColorTransform DisplayObject::FullColorTransform() const {
  swf::ColorTransform c = colorTransform;
  c.aMul = alpha / 100.0;
  return c;
}

void DisplayObject::SetFullColorTransform(const swf::ColorTransform& c, SetBy by) {
  if (by == SetBy::Script) transformedByScript = true;
  colorTransform = c;
  alpha = c.aMul * 100.0;
}

void DisplayObject::CopyTransformFrom(const DisplayObject& other) {
  x = other.x;
  y = other.y;
  xscale = other.xscale;
  yscale = other.yscale;
  rotation = other.rotation;
  skew = other.skew;
  alpha = other.alpha;
  colorTransform = other.colorTransform;
}

Bounds DisplayObject::BoundsInParent() const { return DisplayObject::BoundsIn(LocalMatrix()); }

Bounds DisplayObject::StageBounds() const { return DisplayObject::BoundsIn(ConcatenatedMatrix()); }

Bounds DisplayObject::BoundsIn(const Matrix2D& m) const { return BoxThrough(LocalBounds(), m); }

Bounds BoxThrough(const Bounds& b, const Matrix2D& m) {
  if (!b.valid) return b;
  Bounds out;
  const double xs[4] = {b.xMin, b.xMax, b.xMin, b.xMax};
  const double ys[4] = {b.yMin, b.yMin, b.yMax, b.yMax};
  for (int i = 0; i < 4; ++i) {
    // Bounds are kept in whole twips.
    const double px = std::round((m.a * xs[i] + m.c * ys[i] + m.tx) * 20.0) / 20.0;
    const double py = std::round((m.b * xs[i] + m.d * ys[i] + m.ty) * 20.0) / 20.0;
    out.Add({px, py, px, py, true});
  }
  return out;
}

void DisplayObject::OnRemoved(bool runUnload) {
  // Selection's listeners still see the object by its path.
  if (stage.input.focused == this) stage.DropFocus(this, true);
  removed = true;
  if (runUnload) stage.QueueClipEvent(this, swf::kClipUnload, avm1::EventHandler::Unload);
}

namespace {

// _width and _height of a text field size its box, not its scale: the box
// side becomes the value itself, whatever the field's scale or rotation (so a
// field at twice its size reads back twice the value), and an auto-sized box
// fits its text again.
void ResizeFieldBox(EditText& field, bool isWidth, double size) {
  double& side = isWidth ? field.width : field.height;
  // Kept in whole twips, as the box is.
  side = std::isfinite(size) ? std::round(size * 20.0) / 20.0 : 0.0;
  render::FitAutoSize(field);
}

}  // namespace

Value DisplayObject::GetDisplayProperty(Activation& act, int index) {
  MovieClip* mc = AsMovieClip();
  auto round = [](double v) { return std::round(v * 20.0) / 20.0; };
  // A text field's position includes its box's corner.
  const EditText* field = AsEditText();
  switch (index) {
    case kPropX: return Value(round(field ? x + field->boxX : x));
    case kPropY: return Value(round(field ? y + field->boxY : y));
    case kPropXScale: return Value(xscale);
    case kPropYScale: return Value(yscale);
    case kPropCurrentFrame: return Value(static_cast<double>(!mc ? 1 : mc->HasFrames() ? mc->CurrentFrame() : 0));
    case kPropTotalFrames: return Value(static_cast<double>(!mc ? 1 : mc->HasFrames() ? mc->TotalFrames() : 0));
    case kPropAlpha: return Value(alpha);
    case kPropVisible: return Value(visible);
    case kPropWidth: {
      Bounds b = BoundsInParent();
      return Value(b.valid ? b.xMax - b.xMin : 0.0);
    }
    case kPropHeight: {
      Bounds b = BoundsInParent();
      return Value(b.valid ? b.yMax - b.yMin : 0.0);
    }
    case kPropRotation: return Value(rotation);
    case kPropTarget: return Value(SlashPath());
    case kPropFramesLoaded: {
      if (!mc) return Value(1.0);
      if (mc->content == MovieClip::Content::Failed) return Value(-1.0);
      return Value(static_cast<double>(mc->HasFrames() ? mc->FramesLoaded() : 0));
    }
    case kPropName: return Value(name);
    case kPropDropTarget: return Value(mc ? mc->dropTarget : std::string());
    case kPropUrl:
      if (mc && !mc->failedLoadUrl.empty()) return Value(mc->failedLoadUrl);
      if (mc && mc->content == MovieClip::Content::Unloaded && parent) return parent->GetDisplayProperty(act, index);
      return Value(movie && !movie->url.empty() ? movie->url : std::string(swf::kDefaultMovieUrl));
    case kPropHighQuality: {
      int q = act.rt().quality;
      return Value(q == 0 ? 0.0 : q == 3 ? 2.0 : 1.0);
    }
    case kPropFocusRect: {
      // Before SWF 6 there is one value, the level's, read as 1 or 0; from
      // then on each object has its own, unset (null) but on a level.
      if (SwfVersion() < 6) {
        MovieClip* level = Level();
        return Value((level ? level->focusRect : focusRect).value_or(true) ? 1.0 : 0.0);
      }
      if (!parent) return Value(focusRect.value_or(true));
      return focusRect ? Value(*focusRect) : Value::Null();
    }
    case kPropSoundBufTime: return Value(static_cast<double>(act.rt().soundBufTime));
    case kPropQuality: {
      static const char* const kNames[] = {"LOW", "MEDIUM", "HIGH", "BEST"};
      return Value(std::string(kNames[std::clamp(act.rt().quality, 0, 3)]));
    }
    case kPropXMouse:
    case kPropYMouse: {
      // The pointer in this object's own coordinates.
      double mx = stage.mouseX, my = stage.mouseY;
      StageToLocal(*this, mx, my);
      return Value(index == kPropXMouse ? mx : my);
    }
  }
  return Value();
}

void DisplayObject::SetDisplayProperty(Activation& act, int index, const Value& value) {
  // undefined, null and NaN leave a numeric property as it is.
  auto number = [&](double& out) {
    if (value.IsNullish()) return false;
    out = act.ToNumber(value);
    return !std::isnan(out);
  };
  auto num = [&](double& field) {
    double n;
    if (number(n)) field = n;
  };
  EditText* field = AsEditText();
  constexpr uint32_t kTransformProps = 1u << kPropX | 1u << kPropY | 1u << kPropXScale | 1u << kPropYScale |
                                       1u << kPropAlpha | 1u << kPropWidth | 1u << kPropHeight | 1u << kPropRotation;
  if (kTransformProps >> index & 1u) transformedByScript = true;
  // Positions are whole twips, the fraction of a twip cut off (3.94 is 3.9);
  // an infinite one ends at the smallest. A text field's includes its box's corner.
  auto position = [&](double& out, double corner) {
    double n;
    if (!number(n)) return;
    out = (std::isfinite(n) && std::fabs(n * 20.0) < 2147483648.0 ? std::trunc(n * 20.0) / 20.0 : -107374182.4) -
          corner;
  };
  switch (index) {
    case kPropX: position(x, field ? field->boxX : 0); break;
    case kPropY: position(y, field ? field->boxY : 0); break;
    case kPropXScale: num(xscale); break;
    case kPropYScale: num(yscale); break;
    case kPropAlpha: {
      double n;
      // Kept as an 8.8 fixed-point multiplier.
      if (number(n)) alpha = static_cast<int16_t>(avm1::ToInt32(std::isfinite(n) ? n * 2.56 : 0)) / 2.56;
      break;
    }
    case kPropVisible: {
      double n;
      if (value.IsBoolean()) visible = value.AsBoolean();
      else if (number(n)) visible = n != 0;
      if (!visible && stage.Focus() == this) stage.DropFocus(this, false);
      break;
    }
    case kPropRotation: {
      double r;
      if (!number(r)) break;
      r = std::fmod(r, 360.0);
      if (r > 180) r -= 360;
      if (r < -180) r += 360;
      rotation = r;
      break;
    }
    case kPropWidth:
    case kPropHeight: {
      double n;
      if (!number(n)) break;
      if (field) {
        ResizeFieldBox(*field, index == kPropWidth, n);
        break;
      }
      // The box around a turned object grows with both sides, so a new width
      // on a rotated object changes both scales. An object without a side
      // along the new size (empty, or a line) gets scales that are not
      // numbers, which end as 0 as the player keeps them.
      Bounds b = LocalBounds();
      double w = b.valid ? b.xMax - b.xMin : 0, h = b.valid ? b.yMax - b.yMin : 0;
      bool isWidth = index == kPropWidth;
      double ratio = isWidth ? h / w : w / h;
      double targetX = n / w, targetY = n / h;
      double rad = rotation * M_PI / 180.0;
      double cosA = std::fabs(std::cos(rad)), sinA = std::fabs(std::sin(rad));
      // The other side of the box keeps its current (whole-twip) size.
      Bounds box = BoundsInParent();
      if (!box.valid) box = Bounds{};
      double newX, newY;
      if (isWidth) {
        newX = ratio * (cosA * targetX + sinA * targetY) / ((cosA + ratio * sinA) * (ratio * cosA + sinA));
        newY = (box.yMax - box.yMin) / (cosA * h + sinA * w);
      } else {
        newX = (box.xMax - box.xMin) / (cosA * w + sinA * h);
        newY = ratio * (sinA * targetX + cosA * targetY) / ((cosA + ratio * sinA) * (ratio * cosA + sinA));
      }
      xscale = std::isfinite(newX) ? newX * 100.0 : 0;
      yscale = std::isfinite(newY) ? newY * 100.0 : 0;
      break;
    }
    case kPropName:
      if (!createdName) createdName = name;
      name = act.ToString(value);
      break;
    case kPropHighQuality: {
      // 0 is low, 1 high, 2 or more best; negative numbers count as high.
      double n;
      if (!number(n)) break;
      act.rt().quality = n >= 2 ? 3 : (n >= 0 && n < 1) ? 0 : 2;
      break;
    }
    case kPropQuality: {
      std::string q = avm1::AsciiLower(act.ToString(value));
      if (q == "low") act.rt().quality = 0;
      else if (q == "medium") act.rt().quality = 1;
      else if (q == "high") act.rt().quality = 2;
      else if (q == "best") act.rt().quality = 3;
      break;
    }
    case kPropFocusRect: {
      // Before SWF 6 the level's value is the only one; from then on null
      // takes an object's own away again (a level keeps its value).
      // A level's value comes from the number (an object reads as 0); any
      // other object's is the value's truth as its movie's version has it.
      MovieClip* level = SwfVersion() < 6 ? Level() : nullptr;
      std::optional<bool>& target = level ? level->focusRect : focusRect;
      if (!level && parent && !value.IsNullish()) {
        target = value.ToBoolean(SwfVersion());
      } else if (value.IsObject()) {
        target = false;
      } else if (value.IsBoolean()) {
        target = value.AsBoolean();
      } else if (value.IsNullish()) {
        if (!level && parent) target.reset();
      } else {
        double n;
        if (number(n)) target = n != 0;
      }
      break;
    }
    case kPropSoundBufTime: {
      double n;
      if (number(n)) act.rt().soundBufTime = std::isfinite(n) && std::fabs(n) < 2147483648.0
                                                ? static_cast<int32_t>(n)
                                                : std::numeric_limits<int32_t>::min();
      break;
    }
    default: break;  // read-only
  }
}

Bounds Graphic::LocalBounds() const {
  if (!character) return {};
  const auto& r = character->bounds;
  return {r.xMin / 20.0, r.yMin / 20.0, r.xMax / 20.0, r.yMax / 20.0, true};
}

}  // namespace quorvane::movie::display
