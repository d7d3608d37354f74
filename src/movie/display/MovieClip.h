#pragma once
// A movie clip: a timeline with its own frames, children by depth, and the
// timeline operations scripts use (goto, play, attach, duplicate, remove).

#include "movie/display/DisplayObject.h"
#include "movie/display/Drawing.h"

namespace quorvane::movie::display {

// The volume and channel mix (percentages) a Sound object sets for the
// sounds of a clip, or for all sounds.
struct SoundTransform {
  int32_t volume = 100;
  int32_t ll = 100, lr = 0, rr = 100, rl = 0;
};

class MovieClip : public DisplayObject {
 public:
  MovieClip(Stage& stage, avm1::Object* proto, std::shared_ptr<const swf::Movie> movie,
            std::shared_ptr<const swf::Timeline> timeline);

  const char* TypeOf() const override { return "movieclip"; }
  const char* ClassName() const override { return "MovieClip"; }
  MovieClip* AsMovieClip() override { return this; }
  void Trace(std::vector<avm1::GcCell*>& work) const override;
  void OwnKeys(avm1::Activation& act, std::vector<std::string>& out) override;
  Bounds LocalBounds() const override;
  Bounds BoundsIn(const Matrix2D& m) const override;
  void OnRemoved(bool runUnload) override;

  int CurrentFrame() const { return currentFrame_; }  // 1-based; 0 before the first frame ran
  int TotalFrames() const { return timeline_ ? timeline_->FrameCount() : 1; }
  int FramesLoaded() const {
    return timeline_ ? std::max<int>(1, std::min<int>(timeline_->loadedFrames, TotalFrames())) : 1;
  }
  bool Playing() const { return playing_; }
  void SetPlaying(bool p) { playing_ = p; }
  const swf::Timeline* TimelineDef() const { return timeline_.get(); }

  // One frame of the player: timeline advance of this clip and its children.
  void RunFrame();
  // Runs frame tags to reach frame (1-based), with only that frame's scripts queued.
  void GotoFrame(int frame, bool play);
  bool GotoLabel(std::string_view label, bool play);
  void NextFrame();
  void PrevFrame();
  // Frame number for a frame value: number (1-based) or label; 0 if none.
  int FrameForLabel(std::string_view label) const;

  // Children.
  // Named child (shapes and other graphics included); see the .cpp for which
  // of several with the same name is found.
  DisplayObject* ChildByName(std::string_view name, bool caseSensitive) const;
  DisplayObject* ChildAtDepth(int depth) const;
  const std::map<int, DisplayObject*>& Children() const { return children_; }
  const std::map<int, DisplayObject*>* ChildList() const override { return &children_; }
  DisplayObject* FindChild(std::string_view name, bool caseSensitive) const override {
    return ChildByName(name, caseSensitive);
  }
  void RemoveChild(DisplayObject* child, bool runUnload = true);
  // Removal by the timeline: a child with an unload handler (its own or a
  // descendant's) moves to depth -depth-1 and goes when the next frame starts.
  void RemoveByTimeline(DisplayObject* child);
  // At the start of a frame: removes the children waiting for that, at any depth.
  void FinishPendingRemovals();
  void SwapDepths(DisplayObject* child, int newDepth);
  int NextHighestDepth() const;
  // Places a character from the dictionary (or an exported symbol); nullptr on failure.
  DisplayObject* PlaceCharacter(const swf::Character& c, int depth, const std::string& name, bool byScript,
                                avm1::Object* initObject = nullptr);
  MovieClip* CreateEmpty(const std::string& name, int depth);
  // An empty text field made by script (createTextField), of no size yet.
  EditText* CreateTextField(const std::string& name, int depth);
  DisplayObject* Duplicate(const std::string& newName, int depth, avm1::Object* initObject);
  // Replaces the clip's content with another movie's main timeline (loadMovie).
  void ReplaceWithMovie(std::shared_ptr<const swf::Movie> movie);
  // Clears the timeline's children and state (unloadMovie).
  void Unload();

  bool initialized = false;   // its load event ran
  bool lockRoot = false;
  bool useHandCursor = true;
  std::string dropTarget;
  // The address of a movie asked to load into this clip that could not be
  // fetched or was no movie or picture: _url reports it from then on, the
  // clip keeps what it shows.
  std::string failedLoadUrl;
  // What a load or unloadMovie left in the clip, as scripts see it: its own
  // timeline, a picture (no SWF version, the picture file's bytes), a failed
  // load (no frames, -1 loaded, bytes total and version), or nothing after
  // unloadMovie (no frames; the address and version of its parent's movie).
  enum class Content : uint8_t { Own, Picture, Failed, Unloaded };
  Content content = Content::Own;
  double pictureBytes = 0;
  bool HasFrames() const { return content != Content::Failed && content != Content::Unloaded; }
  // A load of url into this clip failed: _url reports url, the frames and
  // bytes report nothing loaded.
  void LoadFailed(const std::string& url) {
    content = Content::Failed;
    failedLoadUrl = url;
  }
  avm1::Object* hitArea = nullptr;
  int level = -1;  // level number for a level's root clip
  // What the drawing methods drew so far (bounds only), and the pen position, in pixels.
  Bounds drawn;
  double penX = 0, penY = 0;
  Drawing drawing;  // the fills and strokes themselves
  uint64_t lastRunFrame = ~0ull;  // the player frame this clip last advanced in
  // Shared with the voices a Sound object starts for this clip: they read it as they play.
  std::shared_ptr<SoundTransform> soundTransform = std::make_shared<SoundTransform>();

 private:
  void RunFrameTags(int frame, bool runScripts, bool gotoMode);
  void QueueRemoval(DisplayObject* child);
  void PlaceFromTag(const swf::PlaceObject& p, bool gotoMode);
  void Rewind();

  std::shared_ptr<const swf::Timeline> timeline_;
  std::map<int, DisplayObject*> children_;
  int currentFrame_ = 0;
  bool playing_ = true;
};

// A button: its action records are kept for the input layer; scripts see a Button object.
class Button : public DisplayObject {
 public:
  Button(Stage& stage, avm1::Object* proto, std::shared_ptr<const swf::Movie> movie, const swf::Character& c);
  bool IsButton() const override { return true; }
  const char* ClassName() const override { return "Button"; }
  void Trace(std::vector<avm1::GcCell*>& work) const override;
  Bounds LocalBounds() const override;
  void OnRemoved(bool runUnload) override;
  const std::map<int, DisplayObject*>* ChildList() const override { return &children_; }
  DisplayObject* FindChild(std::string_view name, bool caseSensitive) const override;
  // The objects of the up state (clips among them run their timelines).
  const std::map<int, DisplayObject*>& Children() const { return children_; }
  // Instantiates the up state's characters; the clips run their first frame.
  void BuildChildren();
  // One frame of the player for the clips the button holds.
  void RunFrame();
  std::shared_ptr<const swf::ButtonDef> def;
  bool useHandCursor = true;
  bool trackAsMenu = false;  // from the definition, then as scripts set it
  // Shown state, kept by the input layer and drawn by the renderer: 0 up, 1 over, 2 down.
  uint8_t mouseState = 0;

 private:
  std::map<int, DisplayObject*> children_;
};

}  // namespace quorvane::movie::display
