// The Linux hand-offs to the desktop: the mail composer through xdg-email and
// addresses through GIO, each reaching the default handler that the user's
// mimeapps.list names (here a small program of the test that records its argument).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/linux/XdgNetDesktop.h"
#include "support/ConsoleRun.h"

namespace quorvane::testing {
namespace {

std::string WaitForLine(const std::string& file, const std::string& prefix) {
  for (int i = 0; i < 200; ++i) {
    if (std::filesystem::exists(file)) {
      std::string text = ReadText(file);
      for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (text.compare(start, prefix.size(), prefix) == 0) return text.substr(start, end - start);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

TEST(DesktopHandoff, MailAndAddressesReachTheDefaultHandlers) {
  TempDir home;
  const std::string record = home / "record.txt";
  const std::string recorder = home / "recorder.sh";
  WriteText(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
  ::chmod(recorder.c_str(), 0755);
  std::filesystem::create_directories(home / "data/applications");
  std::filesystem::create_directories(home / "config");
  WriteText(home / "data/applications/qvn-recorder.desktop",
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                " %u\nMimeType=x-scheme-handler/mailto;x-scheme-handler/http;\n");
  WriteText(home / "config/mimeapps.list",
            "[Default Applications]\nx-scheme-handler/mailto=qvn-recorder.desktop\n"
            "x-scheme-handler/http=qvn-recorder.desktop\n");
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (home / "data").c_str(), 1);
  ::unsetenv("XDG_CURRENT_DESKTOP");
  // These hand-offs run on a desktop; xdg-open looks for the scheme's handler only there.
  // Nothing here connects to the display.
  if (!std::getenv("DISPLAY")) ::setenv("DISPLAY", ":99999", 1);
  WriteText(home / "notes.txt", "attached");

  auto desktop = platform::MakeXdgNetDesktop();
  EXPECT_EQ(desktop->ComposeMail({"you@x.test", "Two words", "Hello there", {home / "notes.txt"}}), "");
  const std::string mail = WaitForLine(record, "mailto:");
  EXPECT_TRUE(mail.starts_with("mailto:you@x.test?")) << mail;
  EXPECT_NE(mail.find("subject=Two%20words"), std::string::npos) << mail;
  EXPECT_NE(mail.find("body=Hello%20there"), std::string::npos) << mail;
  EXPECT_NE(mail.find("notes.txt"), std::string::npos) << mail;

  // A missing attachment is refused by the composer, with a reason.
  EXPECT_NE(desktop->ComposeMail({"you@x.test", "s", "b", {home / "missing.txt"}}), "");

  desktop->OpenAddress("http://example.test/page?a=1");
  EXPECT_EQ(WaitForLine(record, "http:"), "http://example.test/page?a=1");
}

}  // namespace
}  // namespace quorvane::testing
