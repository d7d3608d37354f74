#include "movie/display/Video.h"

namespace quorvane::movie::display {

Video::Video(Stage& stage, avm1::Object* proto, std::shared_ptr<const swf::Movie> movie,
             std::shared_ptr<const swf::VideoStreamDef> def)
    : DisplayObject(stage, proto, std::move(movie)), def_(std::move(def)) {
  if (def_) {
    smoothing = def_->smoothing;
    deblocking = def_->deblocking;
  }
}

Video::~Video() = default;

void Video::Trace(std::vector<avm1::GcCell*>& work) const {
  DisplayObject::Trace(work);
  avm1::Mark(work, attached);
}

Bounds Video::LocalBounds() const {
  if (!def_) return {};
  return {0, 0, static_cast<double>(def_->width), static_cast<double>(def_->height), true};
}

void Video::Attach(avm1::Object* stream, std::shared_ptr<BitmapPixels> streamPicture) {
  attached = stream;
  streamPicture_ = std::move(streamPicture);
  if (!attached) decodedFrame_ = -1;
}

void Video::Clear() {
  picture_ = std::make_shared<BitmapPixels>();
  decodedFrame_ = -1;
  if (streamPicture_) {
    streamPicture_->data.clear();
    streamPicture_->width = streamPicture_->height = 0;
    streamPicture_->Changed();
  }
}

void Video::ShowTimelineFrame(const std::function<void(const std::string&)>& warn) {
  if (attached || !def_ || !movie) return;
  int target = ratio;
  if (target == decodedFrame_) return;
  auto stream = movie->videoFrames.find(characterId);
  if (stream == movie->videoFrames.end() || stream->second.empty()) return;
  const auto& frames = stream->second;
  if (!decoder_) {
    decoder_ = std::make_unique<video::VideoDecoder>(def_->codec, def_->deblocking);
    if (!decoder_->Ok()) {
      if (!warned_ && warn) warn("video cannot be shown: " + decoder_->Error());
      warned_ = true;
    }
  }
  if (!decoder_->Ok()) return;
  // The frames to decode: on from the last one decoded when no key frame lies
  // between it and the target, else from the last key frame at or before the
  // target (the stream's first frame when none is marked).
  auto end = frames.upper_bound(static_cast<uint16_t>(target));
  if (end == frames.begin()) return;
  auto from = std::prev(end);
  while (from != frames.begin() && !video::IsKeyFrame(def_->codec, from->second)) --from;
  if (decodedFrame_ >= 0 && decodedFrame_ < target && decodedFrame_ >= from->first) {
    from = frames.upper_bound(static_cast<uint16_t>(decodedFrame_));
  } else {
    decoder_->Reset();
    // An H.264 stream's set-up record (its first frame, as a rule) goes in
    // before the key frame decoding starts from.
    if (def_->codec == video::kCodecH264 && !video::H264ConfigSize(from->second)) {
      auto config = from;
      while (config != frames.begin() && !video::H264ConfigSize((--config)->second)) {
      }
      video::Picture none;
      if (video::H264ConfigSize(config->second)) decoder_->Decode(config->second, none);
    }
  }
  video::Picture pic;
  bool got = false;
  for (auto it = from; it != end; ++it) got = decoder_->Decode(it->second, pic) || got;
  if (!decoder_->Error().empty() && !warned_ && warn) {
    warn("video frame damaged: " + decoder_->Error());
    warned_ = true;
  }
  decodedFrame_ = target;
  if (!got) return;
  picture_->width = pic.width;
  picture_->height = pic.height;
  picture_->transparent = true;
  picture_->data.swap(pic.pixels);
  picture_->Changed();
}

}  // namespace quorvane::movie::display
