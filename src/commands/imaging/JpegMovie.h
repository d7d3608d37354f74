#pragma once
// Writes a JPEG picture as a one-frame SWF movie that shows it at its natural size.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::commands::imaging {

// The largest picture side: 20 twips a pixel must fit the header's signed 16-bit
// frame-size fields (20 x 1638 = 32760).
inline constexpr int kMaxMoviePictureSide = 1638;

class JpegMovieWriter {
 public:
  // The movie: SetBackgroundColor (white), DefineBitsJPEG2 (id 1, the file's bytes
  // between FF D9 FF D8 and FF D9), DefineShape (id 2, the picture's rectangle
  // filled with it), PlaceObject2 at depth 1, ShowFrame, End; SWF version 4,
  // uncompressed, 10 frames a second, one frame. The picture's bytes are attached
  // by reference and copied in only when the file is put together. Character ids
  // start again for every movie. width and height are 1 to kMaxMoviePictureSide.
  std::vector<uint8_t> Write(std::shared_ptr<const std::vector<uint8_t>> jpeg, int width, int height);

 private:
  uint16_t NextCharacterId() { return ++lastCharacterId_; }
  uint16_t lastCharacterId_ = 0;
};

// The output name: the first ".jpg", in any letter case, within the file name
// replaced by ".swf" (picture.Jpg.jpg gives picture.swf.jpg); nothing when the
// file name has no ".jpg".
std::optional<std::string> SwfNameFor(const std::string& path);

}  // namespace quorvane::commands::imaging
