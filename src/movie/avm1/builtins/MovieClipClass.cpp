// MovieClip and Button: timeline control, dynamic clips, depths and geometry.

#include <limits>
#include <optional>

#include "movie/avm1/builtins/Filters.h"
#include "movie/avm1/builtins/Geom.h"
#include "movie/display/EditText.h"
#include "movie/display/MovieClip.h"
#include "movie/display/HitTest.h"
#include "movie/swf/Libraries.h"

namespace quorvane::movie::avm1::builtins {

using display::DisplayObject;
using display::MovieClip;

namespace {

MovieClip* Clip(Object* self) { return dynamic_cast<MovieClip*>(self); }

void Goto(Activation& act, Object* self, Args args, bool play) {
  MovieClip* mc = Clip(self);
  if (!mc || args.empty()) return;
  int frame = act.FrameFromValue(mc, args[0]);
  if (frame > 0) mc->GotoFrame(frame, play);
}

// The display-list depth for a script depth: the number as a 32-bit integer
// (NaN is 0) moved by 16384, kept inside int.
int DisplayDepth(Activation& act, const Value& v) {
  const int64_t depth = static_cast<int64_t>(avm1::ToInt32(act.ToNumber(v))) + 16384;
  return static_cast<int>(std::min<int64_t>(depth, std::numeric_limits<int>::max()));
}

// The display-list depth for a script depth; none outside what the player allows.
std::optional<int> ScriptDepth(Activation& act, const Value& v) {
  const int depth = DisplayDepth(act, v);
  if (depth < 0 || depth > 2130706428) return std::nullopt;
  return depth;
}

}  // namespace

// The bytes of a movie's file for the clip that plays it (a level or a clip
// loaded into), as the file was given, or of the picture loaded into it;
// other clips have none of their own.
static double MovieBytes(const display::MovieClip& mc) {
  using Content = display::MovieClip::Content;
  if (mc.content == Content::Picture) return mc.pictureBytes;
  if (mc.content == Content::Failed || mc.content == Content::Unloaded) return 0;
  if (mc.TimelineDef() != &mc.movie->root) return 0;
  return static_cast<double>(mc.movie->compressedSize ? mc.movie->compressedSize : mc.movie->header.fileLength);
}

namespace {

// loadMovie, loadVariables and getURL called on a clip: a method of "GET"
// or "POST" (any case) sends the clip's own variables with the request.
void RequestFromClip(Activation& act, DisplayObject* clip, const std::string& url, const std::string& target,
                     const Value& method, bool loadTarget, bool loadVariables) {
  int code = 0;
  if (method.IsString()) {
    if (EqualsIgnoreCase(method.AsString(), "GET")) code = 1;
    if (EqualsIgnoreCase(method.AsString(), "POST")) code = 2;
  }
  Activation fromClip(act.rt(), act.SwfVersion(), clip, act.CurrentScope(), clip);
  act.rt().host.GetUrl(fromClip, url, target, code, loadTarget, loadVariables);
}

}  // namespace

void InstallMovieClip(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.movieClipProto = proto;
  rt.movieClipCtor = MakeClass(rt, "MovieClip", proto, [](Activation&, Object* self, Args) -> Value { return Value(); });
  rt.Method(proto, "play", [](Activation&, Object* self, Args) -> Value {
    if (auto* mc = Clip(self)) mc->SetPlaying(true);
    return Value();
  });
  rt.Method(proto, "stop", [](Activation&, Object* self, Args) -> Value {
    if (auto* mc = Clip(self)) mc->SetPlaying(false);
    return Value();
  });
  rt.Method(proto, "nextFrame", [](Activation&, Object* self, Args) -> Value {
    if (auto* mc = Clip(self)) mc->NextFrame();
    return Value();
  });
  rt.Method(proto, "prevFrame", [](Activation&, Object* self, Args) -> Value {
    if (auto* mc = Clip(self)) mc->PrevFrame();
    return Value();
  });
  rt.Method(proto, "gotoAndPlay", [](Activation& act, Object* self, Args args) -> Value {
    Goto(act, self, args, true);
    return Value();
  });
  rt.Method(proto, "gotoAndStop", [](Activation& act, Object* self, Args args) -> Value {
    Goto(act, self, args, false);
    return Value();
  });
  rt.Method(proto, "getBytesLoaded", [](Activation&, Object* self, Args) -> Value {
    auto* mc = Clip(self);
    if (!mc || !mc->movie) return Value();
    return Value(MovieBytes(*mc));
  });
  rt.Method(proto, "getSWFVersion", [](Activation&, Object* self, Args) -> Value {
    auto* mc = Clip(self);
    if (!mc || !mc->movie) return Value();
    using Content = display::MovieClip::Content;
    if (mc->content == Content::Picture || mc->content == Content::Failed) return Value(-1.0);
    const DisplayObject* from = mc->content == Content::Unloaded && mc->parent ? mc->parent : mc;
    return Value(static_cast<double>(from->SwfVersion()));
  });
  rt.Method(proto, "getBytesTotal", [](Activation&, Object* self, Args) -> Value {
    auto* mc = Clip(self);
    if (!mc || !mc->movie) return Value();
    if (mc->content == display::MovieClip::Content::Failed) return Value(-1.0);
    return Value(MovieBytes(*mc));
  });
  rt.Method(proto, "getDepth", [](Activation&, Object* self, Args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    if (!d) return Value();
    return Value(static_cast<double>(d->depth - 16384));
  }, kDontEnum | kVersion6);
  rt.Method(proto, "getNextHighestDepth", [](Activation&, Object* self, Args) -> Value {
    auto* mc = Clip(self);
    return mc ? Value(static_cast<double>(mc->NextHighestDepth())) : Value();
  }, kDontEnum | kVersion7);
  rt.Method(proto, "getInstanceAtDepth", [](Activation& act, Object* self, Args args) -> Value {
    auto* mc = Clip(self);
    if (!mc || args.empty()) return Value();
    DisplayObject* d = mc->ChildAtDepth(DisplayDepth(act, args[0]));
    if (!d || !d->IsScriptable()) return Value();
    return Value(static_cast<Object*>(d));
  }, kDontEnum | kVersion7);
  rt.Method(proto, "attachMovie", [](Activation& act, Object* self, Args args) -> Value {
    auto* mc = Clip(self);
    if (!mc || args.size() < 3) return Value();
    std::string id = act.ToString(args[0]);
    std::string name = act.ToString(args[1]);
    std::optional<int> depth = ScriptDepth(act, args[2]);
    const swf::Character* c = mc->movie ? swf::FindSymbol(*mc->movie, id) : nullptr;
    if (!c || !depth) return Value();
    DisplayObject* d = mc->PlaceCharacter(*c, *depth, name, true);
    if (!d) return Value();
    // The first frame places its children before the init object, the
    // initialize event and the class constructor see the clip.
    if (auto* m = d->AsMovieClip()) m->RunFrame();
    act.rt().stage->InitializeObject(d, Arg(args, 3).AsObject(), true);
    return Value(static_cast<Object*>(d));
  });
  rt.Method(proto, "createEmptyMovieClip", [](Activation& act, Object* self, Args args) -> Value {
    auto* mc = Clip(self);
    if (!mc || args.size() < 2) return Value();
    MovieClip* c = mc->CreateEmpty(act.ToString(args[0]), DisplayDepth(act, args[1]));
    // The new clip's onConstruct method (a prototype's) runs at once, as a
    // script of its own: what it throws stops there.
    Activation inner(act.rt(), c->SwfVersion(), c, act.rt().stage->ScopeFor(c), c);
    act.rt().RunScript(inner, [&] {
      Value fn = inner.Get(c, "onConstruct");
      if (fn.IsObject() && fn.AsObject()->IsFunction()) inner.Call(fn, c, {});
    });
    return Value(static_cast<Object*>(c));
  });
  rt.Method(proto, "createTextField", [](Activation& act, Object* self, Args args) -> Value {
    auto* mc = Clip(self);
    if (!mc || args.size() < 6) return Value();
    const std::string name = act.ToString(args[0]);
    const int depth = DisplayDepth(act, args[1]);
    // The box is given in whole pixels: each number is cut to an integer
    // (NaN and the infinities are 0); a negative size reaches back from the corner.
    const int32_t x = act.ToInt32(args[2]), y = act.ToInt32(args[3]);
    const int32_t width = act.ToInt32(args[4]), height = act.ToInt32(args[5]);
    display::EditText* t = mc->CreateTextField(name, depth);
    t->x = x;
    t->y = y;
    t->width = width;
    t->height = height;
    return act.SwfVersion() >= 8 ? Value(static_cast<Object*>(t)) : Value();
  }, kDontEnum | kVersion6);
  rt.Method(proto, "duplicateMovieClip", [](Activation& act, Object* self, Args args) -> Value {
    auto* mc = Clip(self);
    if (!mc || args.size() < 2) return Value();
    std::string name = act.ToString(args[0]);  // the name converts before the depth
    std::optional<int> depth = ScriptDepth(act, args[1]);
    if (!depth) return Value();
    DisplayObject* d = mc->Duplicate(name, *depth, Arg(args, 2).AsObject());
    if (d && d->AsMovieClip()) d->AsMovieClip()->RunFrame();
    return d ? Value(static_cast<Object*>(d)) : Value();
  });
  rt.Method(proto, "removeMovieClip", [](Activation&, Object* self, Args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    if (!d || !d->parent) return Value();
    int avmDepth = d->depth - 16384;
    if (avmDepth < 0 || avmDepth >= 2130690032) return Value();
    if (auto* p = d->parent->AsMovieClip()) p->RemoveByTimeline(d);
    return Value();
  });
  rt.Method(proto, "swapDepths", [](Activation& act, Object* self, Args args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    if (!d || !d->parent || args.empty()) return Value();
    auto* p = d->parent->AsMovieClip();
    if (!p) return Value();
    // The other clip: given, or a target path from this one ("../other");
    // one with another parent stays where it is.
    auto* other = dynamic_cast<DisplayObject*>(args[0].AsObject());
    if (!other && args[0].IsString())
      other = dynamic_cast<DisplayObject*>(act.ResolvePath(d->AvmRoot(), d, args[0].AsString(), false));
    if (other) {
      if (other->parent == p) p->SwapDepths(d, other->depth);
    } else if (!args[0].IsUndefined()) {
      // A depth scripts may not use leaves the clip where it is.
      if (std::optional<int> depth = ScriptDepth(act, args[0])) p->SwapDepths(d, *depth);
    }
    return Value();
  });
  // getBounds(target) and getRect(target): the box around the clip in the
  // coordinates of target, a clip or a path from this one (the clip's own
  // when there is none); an unknown target or an empty path gives undefined.
  auto bounds = [](Activation& act, Object* self, Args args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    Object* o = act.rt().NewObject();
    if (!d) return Value(o);
    display::Stage& stage = d->stage;
    // Once code of SWF 8 or later asked, empty boxes carried into another
    // clip's space round up for the rest of the session (see below).
    if (act.SwfVersion() >= 8) stage.emptyBoundsRoundUp = true;
    DisplayObject* target = nullptr;
    if (!args.empty()) {
      target = dynamic_cast<DisplayObject*>(args[0].AsObject());
      if (!target) {
        // An empty path names no clip here.
        const std::string path = act.ToString(args[0]);
        if (path.empty()) return Value();
        Object* found = act.ResolvePath(d->AvmRoot(), d, path, false);
        target = dynamic_cast<DisplayObject*>(found);
        if (!target) return Value();
      }
    }
    if (target == d) target = nullptr;
    display::Bounds b = d->LocalBounds();
    if (!b.valid) {
      // The empty rectangle's corners sit at the largest twip coordinate. In
      // another clip's space they round up to 2^27 twips when the first
      // movie is of SWF 8 or later, or SWF 8 code has asked before.
      double v = (target && stage.emptyBoundsRoundUp ? 134217728.0 : 134217727.0) / 20.0;
      b = {v, v, v, v, true};
    } else if (target) {
      // Carried as the player carries boxes: in whole twips.
      b = display::BoxThrough(b, target->ConcatenatedMatrix().Inverse().Then(d->ConcatenatedMatrix()));
    }
    act.Set(o, "xMin", Value(b.xMin));
    act.Set(o, "xMax", Value(b.xMax));
    act.Set(o, "yMin", Value(b.yMin));
    act.Set(o, "yMax", Value(b.yMax));
    return Value(o);
  };
  rt.Method(proto, "getBounds", bounds);
  rt.Method(proto, "getRect", bounds, kDontEnum | kVersion8);
  rt.Method(proto, "hitTest", [](Activation& act, Object* self, Args args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    if (!d) return Value(false);
    // Without the shape flag both tests use the boxes getBounds gives in the stage's space.
    const display::Bounds mine = d->StageBounds();
    if (!mine.valid) return Value(false);
    if (args.size() >= 2) {
      double x = act.ToNumber(args[0]), y = act.ToNumber(args[1]);
      if (args.size() >= 3 && act.ToBoolean(args[2])) {
        // Against the drawn shapes; the point is in the coordinates of the clip's level (_lockroot aside).
        if (std::isnan(x) || std::isnan(y)) return Value(false);
        if (DisplayObject* root = d->Level()) display::LocalToStage(*root, x, y);
        auto& tester = display::SharedHitTester();
        // A mask set by script limits its object to what it covers.
        if (DisplayObject* mask = d->maskedBy; mask && !mask->removed)
          if (!tester.HitShape(*mask, x, y)) return Value(false);
        return Value(tester.HitShape(*d, x, y));
      }
      // The point is in the level's coordinates; the box on the stage.
      if (DisplayObject* root = d->Level()) display::LocalToStage(*root, x, y);
      return Value(mine.Contains(x, y));
    }
    // A target path starts from this clip ("../other"); an empty one names none.
    if (args.empty() || (args[0].IsString() && args[0].AsString().empty())) return Value(false);
    auto* other = args[0].IsString()
                      ? dynamic_cast<DisplayObject*>(act.ResolvePath(d->AvmRoot(), d, args[0].AsString(), false))
                      : act.ResolveTarget(args[0]);
    if (!other) return Value(false);
    return Value(mine.Overlaps(other->StageBounds()));
  });
  rt.Method(proto, "localToGlobal", [](Activation& act, Object* self, Args args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    Object* pt = Arg(args, 0).AsObject();
    if (!d || !pt) return Value();
    double x = act.ToNumber(act.Get(pt, "x")), y = act.ToNumber(act.Get(pt, "y"));
    for (DisplayObject* o = d; o && o->parent; o = o->parent) o->Transform(x, y);
    act.Set(pt, "x", Value(x));
    act.Set(pt, "y", Value(y));
    return Value();
  });
  rt.Method(proto, "globalToLocal", [](Activation& act, Object* self, Args args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    Object* pt = Arg(args, 0).AsObject();
    if (!d || !pt) return Value();
    double x = act.ToNumber(act.Get(pt, "x")), y = act.ToNumber(act.Get(pt, "y"));
    double ox = 0, oy = 0;
    for (DisplayObject* o = d; o && o->parent; o = o->parent) o->Transform(ox, oy);
    act.Set(pt, "x", Value(x - ox));
    act.Set(pt, "y", Value(y - oy));
    return Value();
  });
  rt.Method(proto, "startDrag", [](Activation& act, Object* self, Args args) -> Value {
    const bool lock = !args.empty() && act.ToBoolean(args[0]);
    // left, top, right and bottom constrain the drag when all four are given.
    double ltrb[4];
    const bool constrain = args.size() >= 5;
    for (size_t i = 0; constrain && i < 4; ++i) ltrb[i] = act.ToNumber(args[i + 1]);
    act.rt().StartDrag(dynamic_cast<DisplayObject*>(self), lock, constrain ? ltrb : nullptr);
    return Value();
  });
  rt.Method(proto, "stopDrag", [](Activation& act, Object*, Args) -> Value {
    act.rt().dragTarget = nullptr;
    return Value();
  });
  rt.Method(proto, "loadMovie", [](Activation& act, Object* self, Args args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    if (!d || args.empty()) return Value();
    RequestFromClip(act, d, act.ToString(args[0]), d->DotPath(), Arg(args, 1), true, false);
    return Value();
  });
  rt.Method(proto, "loadVariables", [](Activation& act, Object* self, Args args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    if (!d || args.empty()) return Value();
    RequestFromClip(act, d, act.ToString(args[0]), d->DotPath(), Arg(args, 1), false, true);
    return Value();
  });
  rt.Method(proto, "unloadMovie", [](Activation&, Object* self, Args) -> Value {
    if (auto* mc = Clip(self)) mc->Unload();
    return Value();
  });
  rt.Method(proto, "getURL", [](Activation& act, Object* self, Args args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    if (!d || args.empty()) return Value();
    RequestFromClip(act, d, act.ToString(args[0]), act.ToString(Arg(args, 1)), Arg(args, 2), false, false);
    return Value();
  });
  InstallDrawingMethods(rt, proto);
  // setMask(target): true when set; null or undefined removes the mask; a
  // target that names no display object answers false and changes nothing,
  // and a call without arguments answers undefined and changes nothing.
  rt.Method(proto, "setMask", [](Activation& act, Object* self, Args args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    if (!d || args.empty()) return Value();
    DisplayObject* mask = nullptr;
    if (!args[0].IsNullish()) {
      // Objects count only as themselves; other values are target paths.
      Object* given = args[0].AsObject();
      mask = dynamic_cast<DisplayObject*>(given ? given : act.ResolveTarget(args[0]));
      if (!mask) return Value(false);
    }
    if (d->maskedBy) d->maskedBy->masking = nullptr;
    d->maskedBy = nullptr;
    if (mask && mask != d) {
      if (mask->masking) mask->masking->maskedBy = nullptr;
      mask->masking = d;
      d->maskedBy = mask;
    }
    return Value(true);
  }, kDontEnum | kVersion6);
  for (const char* noop : {"attachAudio", "attachBitmap"})
    rt.Method(proto, noop, [](Activation&, Object*, Args) -> Value { return Value(); });
  // enabled is a plain value each clip can shadow or delete, and trackAsMenu
  // one a clip may set; input reads them from the clip (Stage::PlainSwitch).
  proto->DefineValue("enabled", Value(true));
  rt.Accessor(
      proto, "_lockroot",
      [](Activation&, Object* self, Args) -> Value {
        auto* mc = Clip(self);
        return mc ? Value(mc->lockRoot) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (auto* mc = Clip(self)) mc->lockRoot = act.ToBoolean(Arg(args, 0));
        return Value();
      });
  rt.Accessor(
      proto, "useHandCursor",
      [](Activation&, Object* self, Args) -> Value {
        auto* mc = Clip(self);
        return mc ? Value(mc->useHandCursor) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (auto* mc = Clip(self)) mc->useHandCursor = act.ToBoolean(Arg(args, 0));
        return Value();
      });
  // The SWF 8 properties: transform, blendMode, cacheAsBitmap and filters.
  const uint16_t v8 = kDontEnum | kVersion8;
  rt.Accessor(
      proto, "transform",
      [](Activation& act, Object* self, Args) -> Value {
        auto* d = dynamic_cast<DisplayObject*>(self);
        return d ? Value(NewTransform(act, d)) : Value();
      },
      [](Activation&, Object* self, Args args) -> Value {
        // Assigning a transform takes over its object's matrix and colours.
        auto* d = dynamic_cast<DisplayObject*>(self);
        DisplayObject* from = TransformTarget(Arg(args, 0).AsObject());
        if (d && from && from != d) {
          d->SetLocalMatrix(from->LocalMatrix());
          d->SetFullColorTransform(from->FullColorTransform());
        }
        return Value();
      },
      v8);
  rt.Accessor(
      proto, "blendMode",
      [](Activation&, Object* self, Args) -> Value {
        auto* d = dynamic_cast<DisplayObject*>(self);
        return d ? Value(display::BlendModeName(d->blendMode)) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        // A mode's name or number (its low byte, fractions dropped); null and
        // undefined reset it to normal; anything else leaves the mode as it is.
        auto* d = dynamic_cast<DisplayObject*>(self);
        Value v = Arg(args, 0);
        if (!d) return Value();
        int mode = -1;
        if (v.IsUndefined() || v.IsNull()) {
          mode = 1;
        } else if (v.IsNumber()) {
          int n = ToInt32(v.AsNumber()) & 0xff;
          if (n >= 1 && n <= 14) mode = n;
        } else if (v.IsString()) {
          mode = display::BlendModeFromName(v.AsString());
        }
        if (mode > 0) d->blendMode = static_cast<uint8_t>(mode);
        return Value();
      },
      v8);
  rt.Accessor(
      proto, "cacheAsBitmap",
      [](Activation&, Object* self, Args) -> Value {
        auto* d = dynamic_cast<DisplayObject*>(self);
        return d ? Value(d->cacheAsBitmap) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (auto* d = dynamic_cast<DisplayObject*>(self)) d->cacheAsBitmap = act.ToBoolean(Arg(args, 0));
        return Value();
      },
      v8);
  // filters: the clip keeps the filters it is given as records and hands out
  // new filter objects made from them, so changing a filter object changes
  // nothing until it is assigned again. Anything but a filter in the array is
  // left out, and so are the records no filter class stands for.
  rt.Accessor(
      proto, "filters",
      [](Activation& act, Object* self, Args) -> Value {
        auto* d = dynamic_cast<DisplayObject*>(self);
        if (!d) return Value();
        ArrayObject* out = act.rt().NewArray();
        std::vector<swf::Filter> records = d->filters;
        for (const swf::Filter& f : records)
          if (Object* o = NewFilterObject(act, f)) out->Push(act, Value(o));
        return Value(static_cast<Object*>(out));
      },
      [](Activation& act, Object* self, Args args) -> Value {
        auto* d = dynamic_cast<DisplayObject*>(self);
        auto* list = dynamic_cast<ArrayObject*>(Arg(args, 0).AsObject());
        if (!d) return Value();
        std::vector<swf::Filter> records;
        if (list) {
          for (int32_t i = 0, n = list->Length(); i < n; ++i) {
            act.rt().ChargeWork(1);
            if (const swf::Filter* f = FilterOf(list->At(act, i).AsObject())) records.push_back(*f);
          }
        }
        d->filters = std::move(records);
        return Value();
      },
      v8);

  Object* bproto = rt.Make<Object>(rt.objectProto);
  rt.buttonProto = bproto;
  MakeClass(rt, "Button", bproto, [](Activation&, Object*, Args) -> Value { return Value(); });
  // The switches input reads: whether the button takes the pointer (a plain,
  // enumerable value), how it tracks a press, and its cursor.
  bproto->DefineValue("enabled", Value(true), 0);
  rt.Accessor(
      bproto, "trackAsMenu",
      [](Activation&, Object* self, Args) -> Value {
        auto* b = dynamic_cast<display::Button*>(self);
        return b ? Value(b->trackAsMenu) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (auto* b = dynamic_cast<display::Button*>(self)) b->trackAsMenu = act.ToBoolean(Arg(args, 0));
        return Value();
      });
  rt.Accessor(
      bproto, "useHandCursor",
      [](Activation&, Object* self, Args) -> Value {
        auto* b = dynamic_cast<display::Button*>(self);
        return b ? Value(b->useHandCursor) : Value();
      },
      [](Activation& act, Object* self, Args args) -> Value {
        if (auto* b = dynamic_cast<display::Button*>(self)) b->useHandCursor = act.ToBoolean(Arg(args, 0));
        return Value();
      });
  rt.Method(bproto, "getDepth", [](Activation&, Object* self, Args) -> Value {
    auto* d = dynamic_cast<DisplayObject*>(self);
    return d ? Value(static_cast<double>(d->depth - 16384)) : Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
