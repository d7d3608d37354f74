#pragma once
// Display objects as the script sees them: each is also an AVM1 object whose
// properties are the clip's variables. Rendering is not done here; positions,
// scale, alpha and bounds are kept as state for scripts and a later renderer.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "movie/avm1/Object.h"
#include "movie/swf/Movie.h"

namespace quorvane::movie::display {

class MovieClip;
class EditText;
class Stage;

// Display property indices used by GetProperty/SetProperty.
enum DisplayProperty {
  kPropX = 0, kPropY, kPropXScale, kPropYScale, kPropCurrentFrame, kPropTotalFrames, kPropAlpha,
  kPropVisible, kPropWidth, kPropHeight, kPropRotation, kPropTarget, kPropFramesLoaded, kPropName,
  kPropDropTarget, kPropUrl, kPropHighQuality, kPropFocusRect, kPropSoundBufTime, kPropQuality,
  kPropXMouse, kPropYMouse, kPropCount
};
// Index of a display property name ("_x"...), case-insensitive; -1 when none.
int DisplayPropertyIndex(std::string_view name);

// A 2x3 affine matrix in pixels: x' = a x + c y + tx, y' = b x + d y + ty.
struct Matrix2D {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  // This matrix applied after inner.
  Matrix2D Then(const Matrix2D& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }
  // The way back; the identity when this matrix flattens the plane.
  Matrix2D Inverse() const;
};

// Blend modes by number (0 and 1 are both normal) and by the names scripts use
// ("normal", "layer", ... "hardlight"); -1 for a name that is none.
const char* BlendModeName(uint8_t mode);
int BlendModeFromName(std::string_view name);

struct Bounds {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool valid = false;
  void Add(const Bounds& b);
  // Edges count as inside.
  bool Contains(double x, double y) const { return valid && x >= xMin && x <= xMax && y >= yMin && y <= yMax; }
  bool Overlaps(const Bounds& o) const {
    return valid && o.valid && xMin <= o.xMax && o.xMin <= xMax && yMin <= o.yMax && o.yMin <= yMax;
  }
};

// The box around b's corners carried by m, in whole twips.
Bounds BoxThrough(const Bounds& b, const Matrix2D& m);

class DisplayObject : public avm1::Object {
 public:
  DisplayObject(Stage& stage, avm1::Object* proto, std::shared_ptr<const swf::Movie> movie);

  bool IsDisplayObject() const override { return true; }
  void Trace(std::vector<avm1::GcCell*>& work) const override;
  bool GetLocal(avm1::Activation& act, std::string_view name, avm1::Value& out, avm1::Object* receiver) override;
  bool SetSpecial(avm1::Activation& act, std::string_view name, const avm1::Value& value) override;
  bool HasOwn(avm1::Activation& act, std::string_view name) override;

  virtual MovieClip* AsMovieClip() { return nullptr; }
  virtual EditText* AsEditText() { return nullptr; }
  virtual bool IsButton() const { return false; }
  // Shapes and static text are not visible to scripts.
  virtual bool IsScriptable() const { return true; }
  // The objects this one holds (a clip's display list, a button's current
  // state), by depth; nullptr when it holds none.
  virtual const std::map<int, DisplayObject*>* ChildList() const { return nullptr; }
  // A held object by instance name (see MovieClip::ChildByName for the rules).
  virtual DisplayObject* FindChild(std::string_view name, bool caseSensitive) const { return nullptr; }

  avm1::Value GetDisplayProperty(avm1::Activation& act, int index);
  void SetDisplayProperty(avm1::Activation& act, int index, const avm1::Value& value);

  // "_level0.a.b" and "/a/b".
  std::string DotPath() const;
  std::string SlashPath() const;
  // The dot path made of created names (see createdName).
  std::string CreatedPath() const;
  MovieClip* AvmRoot();  // the level this object lives in (honouring _lockroot)
  MovieClip* Level();
  int SwfVersion() const { return movie ? movie->header.version : 8; }
  // Whether the yellow focus rectangle marks this object while it holds the
  // keyboard focus: its own _focusrect decides from SWF 6 on, else (and for
  // older movies) its level's, which is true until a script sets it.
  bool ShowsFocusRect();

  // Bounds in the parent's coordinates (twips converted to pixels).
  virtual Bounds LocalBounds() const;
  // The box around the object's content carried by m from its own
  // coordinates (whole twips): for an object holding others, the union of
  // each one's content carried by m and the matrices down to it, which is
  // tighter than boxes of boxes.
  virtual Bounds BoundsIn(const Matrix2D& m) const;
  // The box around LocalBounds in the parent's coordinates.
  Bounds BoundsInParent() const;
  // The box around LocalBounds carried to the stage in one step: what
  // getBounds answers for the stage's space, and the box hitTest tests
  // without the shape flag.
  Bounds StageBounds() const;
  void Transform(double& x, double& y) const;  // local to parent
  // The placement matrix made of position, scales, rotation and skew, and the
  // way back: a matrix from a tag or a script is taken apart into those.
  // What a script or a drag sets takes the object off the timeline's later
  // placements (transformedByScript); the timeline's own placements do not.
  enum class SetBy { Script, Timeline };
  Matrix2D LocalMatrix() const;
  void SetLocalMatrix(const Matrix2D& m, SetBy by = SetBy::Script);
  // From this object's coordinates to the stage's.
  Matrix2D ConcatenatedMatrix() const;
  // The colour transform with the alpha multiplier taken from _alpha.
  swf::ColorTransform FullColorTransform() const;
  void SetFullColorTransform(const swf::ColorTransform& c, SetBy by = SetBy::Script);
  // Takes the other object's position, scale, rotation, skew, alpha and colour
  // transform (what a duplicate starts with).
  void CopyTransformFrom(const DisplayObject& other);

  // Unload handling: runs unload events of this object and its children.
  virtual void OnRemoved(bool runUnload);

  Stage& stage;
  std::shared_ptr<const swf::Movie> movie;
  std::string name;
  int depth = 0;
  DisplayObject* parent = nullptr;
  uint16_t characterId = 0;
  const swf::Character* character = nullptr;
  bool removed = false;
  // Taken off by the timeline while it had an unload handler: it waits at a
  // negative depth, still found by name, until the next frame starts.
  bool pendingRemoval = false;
  // setMask: the object masking this one, and the one this object masks.
  DisplayObject* maskedBy = nullptr;
  DisplayObject* masking = nullptr;
  bool placedByScript = false;
  // Set once a script (or a drag) changed the object's position, scale,
  // rotation, size, alpha or colours: the timeline's later placements leave
  // its matrix and colour transform alone from then on.
  bool transformedByScript = false;
  // The name the object was created with, kept when a script first renames
  // it: a reference to the object, once it is removed, stands for the clip
  // now at the path made of the names its objects were created with.
  std::optional<std::string> createdName;
  int placeFrame = 0;  // frame of the parent timeline that placed it
  uint16_t ratio = 0;
  uint16_t clipDepth = 0;
  double x = 0, y = 0, xscale = 100, yscale = 100, rotation = 0, alpha = 100;
  bool visible = true;
  std::optional<bool> focusRect;  // _focusrect; unset reads as null
  // Rendering state from placement tags: the colour transform (its alpha multiplier
  // is kept in alpha), the blend mode (0 and 1 normal) and the skew of the placed
  // matrix (radians the y axis turns beyond the x axis's perpendicular).
  swf::ColorTransform colorTransform;
  uint8_t blendMode = 0;
  double skew = 0;
  // cacheAsBitmap is kept for scripts. The filters drawn over the object, as
  // records: from its placement tag or button record, or converted from the
  // filter objects a script assigned (reading the filters property makes new
  // objects from them).
  bool cacheAsBitmap = false;
  std::vector<swf::Filter> filters;
  // scrollRect: the part of the object shown (its own pixels), drawn with its
  // top left corner at the object's origin. opaqueBackground: a colour
  // (0xRRGGBB) filled under the object's bounds.
  std::optional<Bounds> scrollRect;
  std::optional<uint32_t> opaqueBackground;
  std::vector<swf::ClipAction> clipActions;
  uint32_t clipEventMask = 0;
};

// A shape, static text, bitmap, morph or video: present in the display list only.
class Graphic : public DisplayObject {
 public:
  using DisplayObject::DisplayObject;
  bool IsScriptable() const override { return false; }
  Bounds LocalBounds() const override;
  // Static text: whether text snapshots of its clip see its characters. A
  // duplicated clip takes this over from the original's texts.
  bool snapshotText = true;
};

}  // namespace quorvane::movie::display
