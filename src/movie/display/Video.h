#pragma once
// A Video object: a DefineVideoStream placed on a timeline. It shows either
// the stream's own frames (the VideoFrame tags, the frame its placement's
// ratio names) or, once a script attached a NetStream, the pictures of that
// stream. The picture is drawn stretched over the stream's declared size.

#include <memory>

#include "movie/display/BitmapPixels.h"
#include "movie/display/DisplayObject.h"
#include "movie/video/VideoDecoder.h"

namespace quorvane::movie::display {

class Video final : public DisplayObject {
 public:
  Video(Stage& stage, avm1::Object* proto, std::shared_ptr<const swf::Movie> movie,
        std::shared_ptr<const swf::VideoStreamDef> def);
  ~Video() override;
  void Trace(std::vector<avm1::GcCell*>& work) const override;
  Bounds LocalBounds() const override;

  // Shows the timeline's frame the ratio names (decoding from the key frame
  // before it when the frames between were not decoded in order). Does
  // nothing while a stream is attached.
  void ShowTimelineFrame(const std::function<void(const std::string&)>& warn);
  // attachVideo: the stream object whose pictures are shown (nullptr: the
  // timeline's frames again) and the picture it keeps up to date.
  void Attach(avm1::Object* stream, std::shared_ptr<BitmapPixels> streamPicture);
  // clear(): nothing shown until the next frame arrives.
  void Clear();

  // What is drawn now; null or invalid for nothing.
  const std::shared_ptr<BitmapPixels>& Picture() const { return attached ? streamPicture_ : picture_; }
  // The declared size of the stream, in pixels.
  int DeclaredWidth() const { return def_ ? def_->width : 0; }
  int DeclaredHeight() const { return def_ ? def_->height : 0; }

  bool smoothing = false;
  int deblocking = 0;
  avm1::Object* attached = nullptr;

 private:
  std::shared_ptr<const swf::VideoStreamDef> def_;
  std::shared_ptr<BitmapPixels> picture_ = std::make_shared<BitmapPixels>();
  std::shared_ptr<BitmapPixels> streamPicture_;
  std::unique_ptr<video::VideoDecoder> decoder_;
  int decodedFrame_ = -1;   // the timeline frame the picture shows
  bool warned_ = false;
};

}  // namespace quorvane::movie::display
