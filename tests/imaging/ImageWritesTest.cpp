// The image writers replace their files in one step: a write that fails half-way
// leaves the old file whole and nothing else behind.

#include <gtest/gtest.h>

#include "ImagingTestSupport.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

TEST(ImageWrites, AFailedWriteKeepsTheOldFile) {
  TempDir source;
  WriteBytes(source / "photo.bmp", Bmp24(100, 100, TestPicture(100, 100)));
  ASSERT_EQ(RunConsole("quorvane.bmptojpg \"" + source / "photo.bmp" + "\"\n").out.find("!error"),
            std::string::npos);
  struct Case {
    std::string command;  // run in the case's folder
    std::string target;   // the file it writes
    bool reported;        // jpgtoswf passes over a file it cannot write silently
  } cases[] = {
      {"quorvane.bmptopng \"photo.bmp\",\"out.png\",\"false\",\"\"", "out.png", true},
      {"quorvane.bmptojpg \"photo.bmp\"", "photo.jpg", true},
      {"quorvane.jpgtobmp \"source.jpg\"", "source.bmp", true},
      {"quorvane.setjpgsize \"source.jpg\",\"200\",\"200\",\"sized.bmp\",\"1\"", "sized.bmp", true},
      {"quorvane.jpgtoswf \"source.jpg\"", "source.swf", false},
  };
  const std::string old(3600, 'o');
  for (const Case& c : cases) {
    TempDir dir;
    fs::copy_file(source / "photo.bmp", dir / "photo.bmp");
    fs::copy_file(source / "photo.jpg", dir / "source.jpg");
    WriteText(dir / c.target, old);
    ConsoleResult r = RunProgramWithFileSizeLimit({"console"}, c.command + "\n", 2048, {}, dir.path());
    const std::string message = "following error: Cannot write file " + c.target + "\\r";
    if (c.reported) EXPECT_NE(r.out.find(message), std::string::npos) << c.command << "\n" << r.out;
    else EXPECT_EQ(r.out.find("!error"), std::string::npos) << c.command << "\n" << r.out;
    EXPECT_EQ(ReadText(dir / c.target), old) << c.command;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 3u) << c.command;  // the two pictures and the target: nothing left over
  }
}

}  // namespace
}  // namespace quorvane::testing
