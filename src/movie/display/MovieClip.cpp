#include "movie/display/MovieClip.h"

#include <algorithm>
#include <cmath>

#include "movie/avm1/Activation.h"
#include "movie/display/EditText.h"
#include "movie/display/Stage.h"
#include "movie/display/Video.h"
#include "movie/swf/Libraries.h"

namespace quorvane::movie::display {

using avm1::Value;

namespace {
std::shared_ptr<const swf::Timeline> EmptyTimeline() {
  static auto t = [] {
    auto tl = std::make_shared<swf::Timeline>();
    tl->declaredFrames = 1;
    tl->loadedFrames = 1;
    tl->frames.resize(1);
    return tl;
  }();
  return t;
}

void ApplyMatrix(DisplayObject* d, const swf::Matrix& m) {
  d->SetLocalMatrix({m.a, m.b, m.c, m.d, m.tx / 20.0, m.ty / 20.0}, DisplayObject::SetBy::Timeline);
}

void ApplyColor(DisplayObject* d, const swf::ColorTransform& c) {
  d->SetFullColorTransform(c, DisplayObject::SetBy::Timeline);
}

constexpr int kMaxNesting = 256;
constexpr uint64_t kMaxCreatedPerFrame = 200000;

// A new display object for a character, held by parent at depth d; nullptr
// when the limits above forbid it.
DisplayObject* Instantiate(Stage& stage, const std::shared_ptr<const swf::Movie>& from, const swf::Character& c,
                           DisplayObject* parent, int d, const std::string& instanceName, bool byScript) {
  // A symbol imported from a library lives in the library's dictionary.
  const std::shared_ptr<const swf::Movie> movie = swf::MovieHolding(from, c);
  // A symbol's own timeline never places the symbol inside itself (directly
  // or further down; scripts may), nesting stays bounded, and a frame makes a
  // bounded number of objects.
  int nesting = 0;
  for (DisplayObject* a = parent; a; a = a->parent, ++nesting)
    if (!byScript && (c.kind == swf::CharacterKind::Sprite || c.kind == swf::CharacterKind::Button) &&
        a->character == &c)
      return nullptr;
  if (nesting > kMaxNesting) return nullptr;
  if (stage.createdFrame != stage.frameCounter) {
    stage.createdFrame = stage.frameCounter;
    stage.createdInFrame = 0;
  }
  if (++stage.createdInFrame > kMaxCreatedPerFrame) return nullptr;
  auto& rt = stage.rt;
  // The clip takes the classes of its movie's world.
  const avm1::World& world = rt.WorldFor(movie ? movie->header.version : rt.defaultSwfVersion);
  DisplayObject* obj = nullptr;
  switch (c.kind) {
    case swf::CharacterKind::Sprite: obj = rt.Make<MovieClip>(stage, world.movieClipProto, movie, c.sprite); break;
    case swf::CharacterKind::Button: obj = rt.Make<Button>(stage, world.buttonProto, movie, c); break;
    case swf::CharacterKind::EditText: obj = EditText::Create(stage, movie, c.editText); break;
    case swf::CharacterKind::Video: obj = rt.Make<Video>(stage, world.videoProto, movie, c.video); break;
    default: obj = rt.Make<Graphic>(stage, nullptr, movie); break;
  }
  obj->characterId = c.id;
  obj->character = &c;
  obj->depth = d;
  obj->parent = parent;
  obj->name = instanceName;
  // Clips, buttons and text fields placed without a name get one; videos and
  // graphics stay nameless.
  if (obj->name.empty() && obj->IsScriptable() && c.kind != swf::CharacterKind::Video)
    obj->name = "instance" + std::to_string(++stage.instanceCounter);
  return obj;
}

// Runs the init actions among a frame's tags of movie from on clip, and those
// of the libraries its ImportAssets tags there name: every one a library has
// (not only those of the symbols imported), each once.
void RunInitActions(MovieClip& clip, const std::shared_ptr<const swf::Movie>& from,
                    const std::vector<swf::ControlTag>& tags, int nesting) {
  Stage& stage = clip.stage;
  for (const auto& tag : tags) {
    if (tag.kind == swf::ControlTag::Kind::DoInitAction) {
      if (stage.initActionsDone.insert(std::make_pair(from.get(), tag.spriteId)).second)
        stage.RunCode(&clip, from, tag.actions);
      continue;
    }
    if (tag.code != swf::kTagImportAssets && tag.code != swf::kTagImportAssets2) continue;
    const auto end = std::find(tag.body.begin(), tag.body.end(), uint8_t{0});
    const std::string url(tag.body.begin(), end);
    const auto library = nesting < 8 ? swf::LibraryNamed(*from, url) : nullptr;
    if (!library) continue;
    for (const auto& libraryFrame : library->root.frames) RunInitActions(clip, library, libraryFrame, nesting + 1);
  }
}

// Children run newest (highest depth) first.
void RunChildFrames(const std::map<int, DisplayObject*>& children, DisplayObject* owner) {
  std::vector<DisplayObject*> kids;
  for (const auto& [d, c] : children) kids.push_back(c);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    if ((*it)->removed || (*it)->parent != owner) continue;
    if (MovieClip* mc = (*it)->AsMovieClip()) mc->RunFrame();
    else if (auto* b = dynamic_cast<Button*>(*it)) b->RunFrame();
  }
}
}  // namespace

MovieClip::MovieClip(Stage& s, avm1::Object* proto, std::shared_ptr<const swf::Movie> m,
                     std::shared_ptr<const swf::Timeline> timeline)
    : DisplayObject(s, proto, std::move(m)), timeline_(timeline ? std::move(timeline) : EmptyTimeline()) {}

void MovieClip::Trace(std::vector<avm1::GcCell*>& work) const {
  DisplayObject::Trace(work);
  for (const auto& [d, c] : children_) avm1::Mark(work, c);
  avm1::Mark(work, hitArea);
}

void MovieClip::OwnKeys(avm1::Activation& act, std::vector<std::string>& out) {
  DisplayObject::OwnKeys(act, out);
  // Named children enumerate after the properties, highest depth first; a
  // named graphic too (its name reads as the clip that holds it).
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (!it->second->name.empty()) out.push_back(it->second->name);
}

Bounds MovieClip::LocalBounds() const { return BoundsIn(Matrix2D{}); }

Bounds MovieClip::BoundsIn(const Matrix2D& m) const {
  Bounds b = BoxThrough(drawn, m);
  for (const auto& [d, c] : children_) b.Add(c->BoundsIn(m.Then(c->LocalMatrix())));
  return b;
}

DisplayObject* MovieClip::ChildByName(std::string_view n, bool caseSensitive) const {
  // When several children share a name, the exact (SWF 7) lookup finds the
  // lowest depth and the case-blind one the highest.
  if (caseSensitive) {
    for (const auto& [d, c] : children_)
      if (!c->name.empty() && c->name == n) return c;
    return nullptr;
  }
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (!it->second->name.empty() && avm1::EqualsIgnoreCase(it->second->name, n)) return it->second;
  return nullptr;
}

DisplayObject* MovieClip::ChildAtDepth(int d) const {
  auto it = children_.find(d);
  return it == children_.end() ? nullptr : it->second;
}

int MovieClip::FrameForLabel(std::string_view label) const { return timeline_->FindLabel(label); }

void MovieClip::RunFrame() {
  if (removed || lastRunFrame == stage.frameCounter) return;
  lastRunFrame = stage.frameCounter;
  if (!initialized) {
    initialized = true;
    stage.QueueClipEvent(this, swf::kClipLoad,
                         parent ? std::optional(avm1::EventHandler::Load) : std::nullopt);
  }
  // Clips run newest first: children (made after their parent) before it.
  RunChildFrames(children_, this);
  if (playing_ && timeline_->sprite) {
    // A sprite plays the frames it has, whatever its header says; it loops
    // only when its tags end properly after more than one shown frame, and
    // otherwise stays on its last frame.
    if (currentFrame_ < timeline_->loadedFrames) {
      RunFrameTags(currentFrame_ + 1, true, false);
    } else if (timeline_->ended && timeline_->shownFrames > 1) {
      Rewind();
      RunFrameTags(1, true, false);
    }
  } else if (playing_) {
    int total = TotalFrames();
    if (currentFrame_ < total) {
      // A frame that is not in the file yet holds the playhead.
      if (currentFrame_ < FramesLoaded()) RunFrameTags(currentFrame_ + 1, true, false);
    } else if (total > 1) {
      bool loop = true;
      if (!parent) loop = stage.rootLoops;
      if (loop) {
        Rewind();
        RunFrameTags(1, true, false);
      } else {
        playing_ = false;
      }
    }
  }
}

void MovieClip::RunFrameTags(int frame, bool runScripts, bool gotoMode) {
  if (frame < 1 || frame > TotalFrames()) return;
  currentFrame_ = frame;
  // Init actions run first, before the frame places anything (so classes
  // they register apply to the clips of this frame).
  RunInitActions(*this, movie, timeline_->frames[frame - 1], 0);
  for (const auto& tag : timeline_->frames[frame - 1]) {
    switch (tag.kind) {
      case swf::ControlTag::Kind::Place: PlaceFromTag(tag.place, gotoMode); break;
      case swf::ControlTag::Kind::Remove:
        if (DisplayObject* d = ChildAtDepth(tag.depth)) RemoveByTimeline(d);
        break;
      case swf::ControlTag::Kind::DoAction:
        if (runScripts) {
          QueuedAction a;
          a.clip = this;
          a.movie = movie;
          a.code = tag.actions;
          stage.Queue(Priority::Normal, std::move(a));
        }
        break;
      // Sounds of frames a goto passes over stay silent; the frame it lands on plays its sounds.
      case swf::ControlTag::Kind::StartSound:
        if (!gotoMode || runScripts) stage.sound.StartSoundTag(movie, tag);
        break;
      case swf::ControlTag::Kind::SoundStream:
        if (!gotoMode || runScripts) stage.sound.StreamTag(this, movie, tag, frame);
        break;
      default: break;
    }
  }
}

void MovieClip::PlaceFromTag(const swf::PlaceObject& p, bool gotoMode) {
  DisplayObject* existing = ChildAtDepth(p.depth);
  if (p.move && !p.characterId) {
    if (!existing) return;
    const bool ownTransform = existing->placedByScript || existing->transformedByScript;
    if (p.matrix && !ownTransform) ApplyMatrix(existing, *p.matrix);
    if (p.ratio) existing->ratio = *p.ratio;
    if (p.colorTransform && !ownTransform) ApplyColor(existing, *p.colorTransform);
    if (p.blendMode) existing->blendMode = *p.blendMode;
    if (p.filters && !existing->placedByScript) existing->filters = *p.filters;
    if (p.cacheAsBitmap) existing->cacheAsBitmap = *p.cacheAsBitmap;
    if (p.name) existing->name = *p.name;
    return;
  }
  if (!p.characterId) return;
  const swf::Character* c = swf::FindPlacedCharacter(*movie, *p.characterId);
  if (!c) return;
  if (existing) {
    if (p.move) {
      RemoveChild(existing);
    } else {
      stage.rt.host.Warn("Failed to place object at depth " + std::to_string(p.depth) + ".");
      return;
    }
  }
  DisplayObject* d = PlaceCharacter(*c, p.depth, p.name ? *p.name : std::string(), false);
  if (!d) return;
  if (p.matrix) ApplyMatrix(d, *p.matrix);
  if (p.ratio) d->ratio = *p.ratio;
  if (p.clipDepth) d->clipDepth = *p.clipDepth;
  if (p.visible) d->visible = *p.visible;
  if (p.colorTransform) ApplyColor(d, *p.colorTransform);
  if (p.blendMode) d->blendMode = *p.blendMode;
  if (p.filters) d->filters = *p.filters;
  if (p.cacheAsBitmap) d->cacheAsBitmap = *p.cacheAsBitmap;
  d->placeFrame = currentFrame_;
  d->clipActions = p.clipActions;
  for (const auto& ca : p.clipActions) d->clipEventMask |= ca.events;
  stage.InitializeObject(d, nullptr, false);
  // A clip placed by the timeline runs its first frame at once.
  if (MovieClip* mc = d->AsMovieClip()) mc->RunFrame();
}

DisplayObject* MovieClip::PlaceCharacter(const swf::Character& c, int d, const std::string& instanceName,
                                         bool byScript, avm1::Object* initObject) {
  DisplayObject* obj = Instantiate(stage, movie, c, this, d, instanceName, byScript);
  if (!obj) return nullptr;
  obj->placedByScript = byScript;
  if (DisplayObject* old = ChildAtDepth(d)) RemoveChild(old);
  children_[d] = obj;
  if (auto* button = dynamic_cast<Button*>(obj)) button->BuildChildren();
  return obj;
}

EditText* MovieClip::CreateTextField(const std::string& n, int d) {
  if (DisplayObject* old = ChildAtDepth(d)) RemoveChild(old);
  EditText* t = EditText::Create(stage, movie, std::make_shared<swf::EditTextDef>());
  t->name = n;
  t->depth = d;
  t->parent = this;
  t->placedByScript = true;
  children_[d] = t;
  return t;
}

MovieClip* MovieClip::CreateEmpty(const std::string& n, int d) {
  auto& rt = stage.rt;
  if (DisplayObject* old = ChildAtDepth(d)) RemoveChild(old);
  auto* mc = rt.Make<MovieClip>(stage, rt.WorldFor(SwfVersion()).movieClipProto, movie, nullptr);
  mc->name = n;
  mc->depth = d;
  mc->parent = this;
  mc->placedByScript = true;
  children_[d] = mc;
  mc->currentFrame_ = 0;  // enters its one frame with the next one the movie runs
  return mc;
}

DisplayObject* MovieClip::Duplicate(const std::string& newName, int d, avm1::Object* initObject) {
  auto* p = parent ? parent->AsMovieClip() : nullptr;
  if (!p) return nullptr;
  DisplayObject* copy = nullptr;
  if (character) {
    copy = p->PlaceCharacter(*character, d, newName, true, initObject);
  } else {
    copy = p->CreateEmpty(newName, d);
  }
  if (!copy) return nullptr;
  copy->CopyTransformFrom(*this);
  copy->visible = visible;
  copy->blendMode = blendMode;
  copy->filters = filters;
  copy->cacheAsBitmap = cacheAsBitmap;
  copy->clipActions = clipActions;
  copy->clipEventMask = clipEventMask;
  // The static texts' snapshot visibility moves to the copy; what the drawing
  // methods drew is copied.
  if (MovieClip* copyClip = copy->AsMovieClip()) {
    copyClip->drawing = drawing;
    copyClip->drawn = drawn;
    copyClip->penX = penX;
    copyClip->penY = penY;
    for (const auto& [d, child] : children_) {
      auto* text = dynamic_cast<Graphic*>(child);
      auto* copyText = dynamic_cast<Graphic*>(copyClip->ChildAtDepth(d));
      if (!text || !copyText || !text->character || text->character->kind != swf::CharacterKind::Text) continue;
      copyText->snapshotText = text->snapshotText;
      text->snapshotText = false;
    }
  }
  stage.InitializeObject(copy, initObject, true);
  return copy;
}

void MovieClip::RemoveChild(DisplayObject* child, bool runUnload) {
  auto it = children_.find(child->depth);
  if (it == children_.end() || it->second != child) return;
  children_.erase(it);
  child->OnRemoved(runUnload);
}

namespace {

bool HasUnloadHandler(Stage& stage, DisplayObject* d) {
  if (MovieClip* mc = d->AsMovieClip()) {
    if (mc->clipEventMask & swf::kClipUnload) return true;
    avm1::Activation act(stage.rt, mc->SwfVersion(), mc, stage.ScopeFor(mc), mc);
    if (act.Has(mc, avm1::HandlerName(avm1::EventHandler::Unload))) return true;
  }
  if (const auto* kids = d->ChildList())
    for (const auto& [depth, c] : *kids)
      if (HasUnloadHandler(stage, c)) return true;
  return false;
}

}  // namespace

void MovieClip::RemoveByTimeline(DisplayObject* child) {
  auto it = children_.find(child->depth);
  if (it == children_.end() || it->second != child || child->pendingRemoval) return;
  if (HasUnloadHandler(stage, child))
    QueueRemoval(child);
  else
    RemoveChild(child);
}

void MovieClip::QueueRemoval(DisplayObject* child) {
  // Descendants first: they move too, and their unload events come first.
  if (MovieClip* mc = child->AsMovieClip()) {
    std::vector<DisplayObject*> kids;
    for (const auto& [d, c] : mc->children_) kids.push_back(c);
    for (DisplayObject* c : kids) mc->QueueRemoval(c);
  }
  int newDepth = -child->depth - 1;
  children_.erase(child->depth);
  if (auto it = children_.find(newDepth); it != children_.end()) {
    DisplayObject* occupant = it->second;
    children_.erase(it);
    occupant->pendingRemoval = false;
    occupant->OnRemoved(false);
  }
  child->depth = newDepth;
  children_[newDepth] = child;
  child->pendingRemoval = true;
  stage.QueueClipEvent(child, swf::kClipUnload, avm1::EventHandler::Unload);
}

void MovieClip::FinishPendingRemovals() {
  std::vector<DisplayObject*> kids;
  for (const auto& [d, c] : children_) kids.push_back(c);
  for (DisplayObject* c : kids) {
    if (MovieClip* mc = c->AsMovieClip()) mc->FinishPendingRemovals();
    if (!c->pendingRemoval) continue;
    auto it = children_.find(c->depth);
    if (it != children_.end() && it->second == c) children_.erase(it);
    c->pendingRemoval = false;
    c->OnRemoved(false);  // its unload ran when it was taken off
  }
}

void MovieClip::OnRemoved(bool runUnload) {
  // Children unload first.
  std::vector<DisplayObject*> kids;
  for (const auto& [d, c] : children_) kids.push_back(c);
  for (DisplayObject* c : kids) c->OnRemoved(runUnload);
  DisplayObject::OnRemoved(runUnload);
}

void MovieClip::SwapDepths(DisplayObject* child, int newDepth) {
  auto it = children_.find(child->depth);
  if (it == children_.end() || it->second != child) return;
  DisplayObject* other = ChildAtDepth(newDepth);
  children_.erase(it);
  if (other) {
    children_.erase(newDepth);
    other->depth = child->depth;
    children_[other->depth] = other;
    other->placedByScript = true;
  }
  child->depth = newDepth;
  child->placedByScript = true;
  children_[newDepth] = child;
}

int MovieClip::NextHighestDepth() const {
  int best = 0;
  for (const auto& [d, c] : children_)
    if (d - 16384 >= best) best = d - 16384 + 1;
  return best;
}

void MovieClip::Rewind() {
  // Timeline children not present in frame 1's display list are removed; those
  // placed by frame 1 stay (keeping their variables).
  std::vector<DisplayObject*> doomed;
  std::map<int, uint16_t> frame1;
  if (timeline_ && !timeline_->frames.empty())
    for (const auto& tag : timeline_->frames[0])
      if (tag.kind == swf::ControlTag::Kind::Place && tag.place.characterId && !tag.place.move)
        frame1[tag.place.depth] = *tag.place.characterId;
  for (const auto& [d, c] : children_) {
    if (c->placedByScript) continue;
    auto it = frame1.find(d);
    if (it == frame1.end() || it->second != c->characterId || c->placeFrame != 1) doomed.push_back(c);
  }
  for (DisplayObject* c : doomed) RemoveChild(c);
  currentFrame_ = 0;
}

void MovieClip::GotoFrame(int frame, bool play) {
  int total = TotalFrames();
  if (frame < 1) frame = 1;
  // A goto past the end lands on the last frame without running its scripts.
  bool runScripts = frame <= total;
  if (frame > total) frame = total;
  playing_ = play;
  if (frame == currentFrame_) return;
  if (frame < currentFrame_) {
    // Work out which timeline objects exist at the target frame.
    struct Slot {
      uint16_t id;
      int frame;
      const swf::PlaceObject* place;
      std::vector<const swf::PlaceObject*> moves;
    };
    std::map<int, Slot> state;
    for (int f = 1; f <= frame; ++f) {
      for (const auto& tag : timeline_->frames[f - 1]) {
        if (tag.kind == swf::ControlTag::Kind::Remove) {
          state.erase(tag.depth);
        } else if (tag.kind == swf::ControlTag::Kind::Place) {
          const auto& p = tag.place;
          if (p.characterId && (!p.move || state.count(p.depth) == 0 || state[p.depth].id != *p.characterId))
            state[p.depth] = Slot{*p.characterId, f, &p, {}};
          else if (state.count(p.depth))
            state[p.depth].moves.push_back(&p);
        }
      }
    }
    std::vector<DisplayObject*> doomed;
    for (const auto& [d, c] : children_) {
      if (c->placedByScript) continue;
      auto it = state.find(d);
      if (it == state.end() || it->second.id != c->characterId || it->second.frame < c->placeFrame ||
          it->second.frame != c->placeFrame)
        doomed.push_back(c);
    }
    for (DisplayObject* c : doomed) RemoveChild(c);
    for (auto& [d, slot] : state) {
      DisplayObject* existing = ChildAtDepth(d);
      if (existing && !existing->placedByScript) {
        for (const auto* m : slot.moves)
          if (m->matrix && !existing->transformedByScript) ApplyMatrix(existing, *m->matrix);
        for (const auto* m : slot.moves)
          if (m->colorTransform && !existing->transformedByScript) ApplyColor(existing, *m->colorTransform);
        // The ratio (a morph's shape, a video's frame) is the target frame's too.
        existing->ratio = slot.place->ratio.value_or(0);
        for (const auto* m : slot.moves)
          if (m->ratio) existing->ratio = *m->ratio;
        continue;
      }
      if (existing) continue;
      int saved = currentFrame_;
      currentFrame_ = slot.frame;
      PlaceFromTag(*slot.place, true);
      currentFrame_ = saved;
      if (DisplayObject* placed = ChildAtDepth(d))
        for (const auto* m : slot.moves)
          if (m->matrix) ApplyMatrix(placed, *m->matrix);
      if (DisplayObject* placed = ChildAtDepth(d))
        for (const auto* m : slot.moves) {
          if (m->colorTransform) ApplyColor(placed, *m->colorTransform);
          if (m->ratio) placed->ratio = *m->ratio;
        }
    }
    currentFrame_ = frame;
    for (const auto& tag : timeline_->frames[frame - 1]) {
      if (runScripts && tag.kind == swf::ControlTag::Kind::DoAction) {
        QueuedAction a;
        a.clip = this;
        a.movie = movie;
        a.code = tag.actions;
        stage.Queue(Priority::Normal, std::move(a));
      }
    }
    return;
  }
  for (int f = currentFrame_ + 1; f <= frame; ++f) RunFrameTags(f, f == frame && runScripts, true);
}

bool MovieClip::GotoLabel(std::string_view label, bool play) {
  int f = FrameForLabel(label);
  if (!f) return false;
  GotoFrame(f, play);
  return true;
}

void MovieClip::NextFrame() {
  if (currentFrame_ < TotalFrames()) GotoFrame(currentFrame_ + 1, false);
  else playing_ = false;
}

void MovieClip::PrevFrame() {
  if (currentFrame_ > 1) GotoFrame(currentFrame_ - 1, false);
  else playing_ = false;
}

void MovieClip::ReplaceWithMovie(std::shared_ptr<const swf::Movie> m) {
  Unload();
  // The clip keeps its place, name and transform; the variables and handlers
  // scripts gave it go with the old movie.
  std::vector<std::string> names;
  Props().ForEach([&](const std::string& name, const avm1::Property&) { names.push_back(name); });
  for (const auto& name : names) Props().Erase(name, true);
  movie = std::move(m);
  // The clip is now the new movie's and an instance of its world's MovieClip.
  SetProto(stage.rt.WorldFor(movie->header.version).movieClipProto);
  timeline_ = std::shared_ptr<const swf::Timeline>(movie, &movie->root);
  currentFrame_ = 0;
  playing_ = true;
  initialized = false;
  content = Content::Own;
}

void MovieClip::Unload() {
  // The clip stays, but the movie it held goes: it hears its unload event.
  stage.QueueClipEvent(this, swf::kClipUnload, avm1::EventHandler::Unload);
  std::vector<DisplayObject*> kids;
  for (const auto& [d, c] : children_) kids.push_back(c);
  for (DisplayObject* c : kids) RemoveChild(c);
  timeline_ = EmptyTimeline();
  currentFrame_ = 1;
  content = Content::Unloaded;
  failedLoadUrl.clear();
}

Button::Button(Stage& s, avm1::Object* proto, std::shared_ptr<const swf::Movie> m, const swf::Character& c)
    : DisplayObject(s, proto, std::move(m)), def(c.button), trackAsMenu(def && def->trackAsMenu) {}

void Button::Trace(std::vector<avm1::GcCell*>& work) const {
  DisplayObject::Trace(work);
  for (const auto& [d, c] : children_) avm1::Mark(work, c);
}

void Button::BuildChildren() {
  if (!def || !movie || !children_.empty()) return;
  for (const auto& r : def->records) {
    if (!(r.states & 1) || children_.count(r.depth)) continue;
    const swf::Character* c = movie->FindCharacter(r.characterId);
    if (!c) continue;
    DisplayObject* obj = Instantiate(stage, movie, *c, this, r.depth, std::string(), false);
    if (!obj) continue;
    ApplyMatrix(obj, r.matrix);
    obj->filters = r.filters;
    children_[r.depth] = obj;
    stage.InitializeObject(obj, nullptr, false);
    if (MovieClip* mc = obj->AsMovieClip()) mc->RunFrame();
    // A button inside a button is a button of its own: the pointer finds it first.
    if (auto* inner = dynamic_cast<Button*>(obj)) inner->BuildChildren();
  }
}

void Button::RunFrame() { RunChildFrames(children_, this); }

void Button::OnRemoved(bool runUnload) {
  for (const auto& [d, c] : children_) c->OnRemoved(runUnload);
  DisplayObject::OnRemoved(runUnload);
}

DisplayObject* Button::FindChild(std::string_view n, bool caseSensitive) const {
  for (const auto& [d, c] : children_)
    if (!c->name.empty() && (caseSensitive ? c->name == n : avm1::EqualsIgnoreCase(c->name, n))) return c;
  return nullptr;
}

Bounds Button::LocalBounds() const {
  Bounds b;
  if (!children_.empty()) {
    for (const auto& [d, c] : children_) b.Add(c->BoundsInParent());
    return b;
  }
  if (!def || !movie) return b;
  for (const auto& r : def->records) {
    if (!(r.states & 1)) continue;
    const swf::Character* c = movie->FindCharacter(r.characterId);
    if (!c || c->kind == swf::CharacterKind::Sprite) continue;
    Bounds cb{c->bounds.xMin / 20.0 + r.matrix.tx / 20.0, c->bounds.yMin / 20.0 + r.matrix.ty / 20.0,
              c->bounds.xMax / 20.0 + r.matrix.tx / 20.0, c->bounds.yMax / 20.0 + r.matrix.ty / 20.0, true};
    b.Add(cb);
  }
  return b;
}

}  // namespace quorvane::movie::display
