// Video: the objects DefineVideoStream places. attachVideo(netStream) shows
// the stream's pictures (null: the timeline's own frames again), clear()
// empties the picture until the next frame; smoothing and deblocking are the
// drawing and decoding choices; width and height are the size of the frames
// decoded (0 before the first), not the size the object is drawn at.

#include "movie/avm1/builtins/Builtins.h"
#include "movie/display/Video.h"

namespace quorvane::movie::avm1::builtins {

namespace {

display::Video* VideoOf(Object* o) { return dynamic_cast<display::Video*>(o); }

}  // namespace

void InstallVideo(Runtime& rt) {
  Object* proto = rt.Make<Object>(rt.objectProto);
  rt.videoProto = proto;
  MakeClass(rt, "Video", proto, [](Activation&, Object* self, Args) -> Value { return Value(self); });
  rt.Method(proto, "attachVideo", [](Activation& act, Object* self, Args args) -> Value {
    display::Video* video = VideoOf(self);
    if (!video) return Value();
    Object* stream = Arg(args, 0).IsObject() ? act.ToObject(args[0]) : nullptr;
    auto picture = StreamPicture(stream);
    video->Attach(picture ? stream : nullptr, picture);
    return Value();
  });
  rt.Method(proto, "clear", [](Activation&, Object* self, Args) -> Value {
    if (display::Video* video = VideoOf(self)) video->Clear();
    return Value();
  });
  rt.Accessor(proto, "width", [](Activation&, Object* self, Args) -> Value {
    display::Video* video = VideoOf(self);
    if (!video) return Value();
    const auto& p = video->Picture();
    return Value(p && p->Valid() ? double(p->width) : 0.0);
  }, nullptr);
  rt.Accessor(proto, "height", [](Activation&, Object* self, Args) -> Value {
    display::Video* video = VideoOf(self);
    if (!video) return Value();
    const auto& p = video->Picture();
    return Value(p && p->Valid() ? double(p->height) : 0.0);
  }, nullptr);
  rt.Accessor(proto, "smoothing", [](Activation&, Object* self, Args) -> Value {
    display::Video* video = VideoOf(self);
    return video ? Value(video->smoothing) : Value();
  }, [](Activation& act, Object* self, Args args) -> Value {
    if (display::Video* video = VideoOf(self)) video->smoothing = act.ToBoolean(Arg(args, 0));
    return Value();
  });
  rt.Accessor(proto, "deblocking", [](Activation&, Object* self, Args) -> Value {
    display::Video* video = VideoOf(self);
    return video ? Value(double(video->deblocking)) : Value();
  }, [](Activation& act, Object* self, Args args) -> Value {
    if (display::Video* video = VideoOf(self)) video->deblocking = static_cast<int>(act.ToNumber(Arg(args, 0)));
    return Value();
  });
}

}  // namespace quorvane::movie::avm1::builtins
