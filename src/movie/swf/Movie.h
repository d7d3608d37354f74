#pragma once
// A parsed SWF movie: header, the main timeline and the character dictionary.
// Control tags are decoded; definitions the runtime does not interpret (shapes,
// bitmaps, fonts, text, sounds, video) are kept as raw records for rendering.
//
// The movie owns its decompressed bytes; every span inside points into them, so a
// Movie must stay alive (it is always held by shared_ptr) while spans are used.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "movie/swf/ByteReader.h"
#include "movie/swf/Filter.h"
#include "movie/swf/SwfError.h"

namespace quorvane::movie::swf {

enum TagCode : uint16_t {
  kTagEnd = 0,
  kTagShowFrame = 1,
  kTagDefineShape = 2,
  kTagPlaceObject = 4,
  kTagRemoveObject = 5,
  kTagDefineBits = 6,
  kTagDefineButton = 7,
  kTagJpegTables = 8,
  kTagSetBackgroundColor = 9,
  kTagDefineFont = 10,
  kTagDefineText = 11,
  kTagDoAction = 12,
  kTagDefineFontInfo = 13,
  kTagDefineSound = 14,
  kTagStartSound = 15,
  kTagDefineButtonSound = 17,
  kTagSoundStreamHead = 18,
  kTagSoundStreamBlock = 19,
  kTagDefineBitsLossless = 20,
  kTagDefineBitsJpeg2 = 21,
  kTagDefineShape2 = 22,
  kTagDefineButtonCxform = 23,
  kTagProtect = 24,
  kTagPlaceObject2 = 26,
  kTagRemoveObject2 = 28,
  kTagDefineShape3 = 32,
  kTagDefineText2 = 33,
  kTagDefineButton2 = 34,
  kTagDefineBitsJpeg3 = 35,
  kTagDefineBitsLossless2 = 36,
  kTagDefineEditText = 37,
  kTagDefineSprite = 39,
  kTagFrameLabel = 43,
  kTagSoundStreamHead2 = 45,
  kTagDefineMorphShape = 46,
  kTagDefineFont2 = 48,
  kTagExportAssets = 56,
  kTagScriptLimits = 65,
  kTagImportAssets = 57,
  kTagDoInitAction = 59,
  kTagDefineVideoStream = 60,
  kTagVideoFrame = 61,
  kTagDefineFontInfo2 = 62,
  kTagDefineFontName = 88,
  kTagCsmTextSettings = 74,
  kTagFileAttributes = 69,
  kTagPlaceObject3 = 70,
  kTagImportAssets2 = 71,
  kTagDefineFont3 = 75,
  kTagSymbolClass = 76,
  kTagDoAbc = 82,
  kTagDefineShape4 = 83,
  kTagDefineMorphShape2 = 84,
  kTagDefineBinaryData = 87,
  kTagStartSound2 = 89,
  kTagDefineBitsJpeg4 = 90,
  kTagDefineFont4 = 91,
};

enum class Compression { None, Zlib, Lzma };

struct Header {
  Compression compression = Compression::None;
  uint8_t version = 0;
  uint32_t fileLength = 0;  // uncompressed length, header included
  Rect frameSize;           // twips
  double frameRate = 0;     // frames per second
  uint16_t frameCount = 0;
};

// Clip event bits, in the order of the file's event flag bytes.
enum ClipEvent : uint32_t {
  kClipLoad = 0x01,
  kClipEnterFrame = 0x02,
  kClipUnload = 0x04,
  kClipMouseMove = 0x08,
  kClipMouseDown = 0x10,
  kClipMouseUp = 0x20,
  kClipKeyDown = 0x40,
  kClipKeyUp = 0x80,
  kClipData = 0x100,
  kClipInitialize = 0x200,
  kClipPress = 0x400,
  kClipRelease = 0x800,
  kClipReleaseOutside = 0x1000,
  kClipRollOver = 0x2000,
  kClipRollOut = 0x4000,
  kClipDragOver = 0x8000,
  kClipDragOut = 0x10000,
  kClipKeyPress = 0x20000,
  kClipConstruct = 0x40000,
};

struct ClipAction {
  uint32_t events = 0;
  uint8_t keyCode = 0;
  std::span<const uint8_t> actions;
};

struct PlaceObject {
  int version = 1;  // 1, 2 or 3
  uint16_t depth = 0;
  bool move = false;
  std::optional<uint16_t> characterId;
  std::optional<Matrix> matrix;
  std::optional<ColorTransform> colorTransform;
  std::optional<uint16_t> ratio;
  std::optional<std::string> name;
  std::optional<uint16_t> clipDepth;
  std::optional<std::string> className;
  std::optional<bool> visible;
  std::optional<uint8_t> blendMode;
  std::optional<bool> cacheAsBitmap;
  std::optional<std::vector<Filter>> filters;  // PlaceObject3 filter list
  std::vector<ClipAction> clipActions;
};

PlaceObject ParsePlaceObject(std::span<const uint8_t> body, int version, uint8_t swfVersion);

struct ControlTag {
  enum class Kind { Place, Remove, DoAction, DoInitAction, StartSound, SoundStream, Other };
  Kind kind = Kind::Other;
  uint16_t code = 0;
  PlaceObject place;                  // Place
  uint16_t depth = 0;                 // Remove
  std::span<const uint8_t> actions;   // DoAction, DoInitAction
  uint16_t spriteId = 0;              // DoInitAction
  std::span<const uint8_t> body;      // the raw tag body
};

struct FrameLabel {
  std::string name;
  bool anchor = false;
  uint16_t frame = 0;  // 1-based
};

struct Timeline {
  uint16_t declaredFrames = 0;
  uint16_t loadedFrames = 0;  // frames actually present in the file
  uint16_t shownFrames = 0;   // frames ended by a ShowFrame tag
  bool ended = false;         // the tag list ends with an End tag
  bool sprite = false;        // a DefineSprite's timeline (not a movie's main one)
  std::vector<std::vector<ControlTag>> frames;  // frames[i] holds frame i+1
  std::vector<FrameLabel> labels;
  uint16_t FrameCount() const { return static_cast<uint16_t>(frames.size()); }
  // Case-insensitive; 0 when not found.
  uint16_t FindLabel(std::string_view name) const;
};

struct ButtonRecord {
  uint8_t states = 0;  // 1 up, 2 over, 4 down, 8 hit test
  uint16_t characterId = 0;
  uint16_t depth = 0;
  Matrix matrix;
  // DefineButton2 records only; DefineButton leaves the defaults.
  ColorTransform colorTransform;
  uint8_t blendMode = 0;  // 0 when the record names none
  std::vector<Filter> filters;
};

enum ButtonCondition : uint16_t {
  kCondIdleToOverUp = 0x0001,
  kCondOverUpToIdle = 0x0002,
  kCondOverUpToOverDown = 0x0004,
  kCondOverDownToOverUp = 0x0008,  // release
  kCondOverDownToOutDown = 0x0010,
  kCondOutDownToOverDown = 0x0020,
  kCondOutDownToIdle = 0x0040,
  kCondIdleToOverDown = 0x0080,
  kCondOverDownToIdle = 0x0100,
};

struct ButtonAction {
  uint16_t conditions = 0;  // ButtonCondition bits
  uint8_t keyCode = 0;      // key press condition, 0 for none
  std::span<const uint8_t> actions;
};

struct ButtonDef {
  bool trackAsMenu = false;
  std::vector<ButtonRecord> records;
  std::vector<ButtonAction> actions;
};

struct EditTextDef {
  Rect bounds;
  bool wordWrap = false, multiline = false, password = false, readOnly = false;
  bool autoSize = false, noSelect = false, border = false, html = false, useOutlines = false;
  std::optional<uint16_t> fontId;
  uint16_t fontHeight = 0;
  uint32_t textColor = 0xff000000;  // ARGB
  uint16_t maxLength = 0;
  uint8_t align = 0;
  uint16_t leftMargin = 0, rightMargin = 0;
  int16_t indent = 0;
  int16_t leading = 0;
  std::string variableName;
  std::string initialText;
};

enum class CharacterKind { Sprite, Button, EditText, Shape, MorphShape, Bitmap, Font, Text, Sound, Video, BinaryData };

// DefineVideoStream: the size the video is drawn at (pixels), its frame
// count, codec (2 Sorenson H.263, 3 Screen Video, 4 VP6, 5 VP6 with alpha,
// 6 Screen Video 2, 7 H.264) and the deblocking (0 as the stream says, 1 off,
// 2 and up on) and smoothing flags.
struct VideoStreamDef {
  uint16_t numFrames = 0;
  uint16_t width = 0, height = 0;
  uint8_t deblocking = 0;
  bool smoothing = false;
  uint8_t codec = 0;
};

struct Character {
  uint16_t id = 0;
  CharacterKind kind = CharacterKind::Shape;
  uint16_t tagCode = 0;
  std::span<const uint8_t> body;  // whole tag body, id included
  Rect bounds;                    // shapes, text, edit text
  std::shared_ptr<Timeline> sprite;
  std::shared_ptr<ButtonDef> button;
  std::shared_ptr<EditTextDef> editText;
  std::shared_ptr<VideoStreamDef> video;
};

class Movie;

struct ImportAssets {
  std::string url;
  std::vector<std::pair<uint16_t, std::string>> assets;  // local id, exported name
  // The library movie read for url when the importer was read with its
  // libraries (swf::ParseWithLibraries); none when it could not be read.
  std::shared_ptr<const Movie> library;
};

// The address a movie reports (_url) when it was not loaded from a file.
inline constexpr const char* kDefaultMovieUrl = "file:///movie.swf";

class Movie {
 public:
  // Parses the whole file; throws SwfError naming what is wrong. url is the
  // address the movie was loaded from.
  static std::shared_ptr<const Movie> Parse(std::span<const uint8_t> file, std::string url = "");
  // Decompresses and reads only the header (for quick checks).
  static Header ReadHeader(std::span<const uint8_t> file);

  Header header;
  uint32_t fileAttributes = 0;
  std::optional<uint32_t> backgroundColor;  // 0xRRGGBB
  bool protect = false;
  // The ScriptLimits tag: how deep script calls may nest and how long (seconds)
  // one script may run before the player asks whether to stop it.
  struct ScriptLimits {
    int maxRecursionDepth = 256;
    int timeoutSeconds = 15;
  };
  std::optional<ScriptLimits> scriptLimits;
  Timeline root;
  std::map<uint16_t, Character> characters;
  std::vector<std::pair<uint16_t, std::string>> exports;
  std::vector<ImportAssets> imports;
  // DefineFontInfo, DefineFontInfo2 and DefineFontName tags by the font id they
  // describe, in file order: (tag code, body).
  std::map<uint16_t, std::vector<std::pair<uint16_t, std::span<const uint8_t>>>> fontInfo;
  // The first JPEGTables tag's body: the shared tables of DefineBits pictures.
  std::span<const uint8_t> jpegTables;
  // CSMTextSettings: text id -> whether it asks for advanced anti-aliasing.
  std::map<uint16_t, bool> advancedTextRendering;
  // DefineButtonSound bodies by button id.
  std::map<uint16_t, std::span<const uint8_t>> buttonSounds;
  // VideoFrame tag data by stream id and frame number (the ratio a placement
  // of the stream shows), wherever in the timelines the tags stand.
  std::map<uint16_t, std::map<uint16_t, std::span<const uint8_t>>> videoFrames;
  size_t compressedSize = 0;  // the size of the file as given
  std::string url;            // where it was loaded from ("" when unknown)

  const Character* FindCharacter(uint16_t id) const;
  // Case-insensitive export name lookup.
  const Character* FindExport(std::string_view name) const;
  std::span<const uint8_t> Bytes() const { return {data_.data(), data_.size()}; }

 private:
  std::vector<uint8_t> data_;  // decompressed file, header included
};

// Decompresses a whole file into "FWS" form (header kept, signature unchanged).
std::vector<uint8_t> DecompressSwf(std::span<const uint8_t> file, Header& header);

// The first count bytes of the file in that form, decompressing no more than they
// need (quick peeks at the header, such as the stage size; count bytes are set
// aside, so count stays small):
//
//   auto head = swf::DecompressedPrefix(file, 8 + 17);  // header and frame rectangle
//
// Lenient, never throws: a file without the "CWS" or "ZWS" signature is taken as
// it is, and a damaged or short stream gives what decoded before the damage.
std::vector<uint8_t> DecompressedPrefix(std::span<const uint8_t> file, size_t count);

}  // namespace quorvane::movie::swf
