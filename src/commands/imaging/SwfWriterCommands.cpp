// The JPEG-to-SWF command: a one-frame movie next to the picture.

#include <memory>
#include <string>

#include "bridge/Bridge.h"
#include "bridge/CommandError.h"
#include "commands/CommandTables.h"
#include "commands/Context.h"
#include "commands/system/FileHelpers.h"
#include "commands/imaging/ImageFiles.h"
#include "commands/imaging/JpegCodec.h"
#include "commands/imaging/JpegMovie.h"

namespace quorvane::commands {
namespace {

using bridge::Args;

// Refuses names without ".jpg" (the movie would replace the picture itself) and
// pictures whose size in twips does not fit the header's 16-bit frame fields.
// A file that cannot be created is passed over silently.
void JpgToSwf(Context&, Args& a) {
  const std::string file = PathArgument(a.value(1));
  auto jpeg = std::make_shared<const std::vector<uint8_t>>(imaging::ReadWholeFile(file));
  const imaging::PictureSize size = imaging::ReadJpegSize(*jpeg);
  const std::optional<std::string> target = imaging::SwfNameFor(file);
  if (!target) {
    throw bridge::CommandError("Cannot name the SWF file for " + file + ": the name has no \".jpg\"");
  }
  if (size.width > imaging::kMaxMoviePictureSide || size.height > imaging::kMaxMoviePictureSide) {
    throw bridge::CommandError("Picture too large for a SWF movie: " + std::to_string(size.width) + " x " +
                               std::to_string(size.height) + " pixels (at most " +
                               std::to_string(imaging::kMaxMoviePictureSide) + " x " +
                               std::to_string(imaging::kMaxMoviePictureSide) + ")");
  }
  imaging::JpegMovieWriter writer;
  imaging::TryWriteWholeFile(*target, writer.Write(jpeg, size.width, size.height));
}

constexpr bridge::CommandDef kCommands[] = {
    {"quorvane.jpgtoswf", JpgToSwf},
};

}  // namespace

std::span<const bridge::CommandDef> SwfWriterCommands() { return kCommands; }

}  // namespace quorvane::commands
