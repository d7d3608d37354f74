// The Debian package made from the build tree's install rules (the same rules and CPack
// set-up scripts/package uses): its control data, what it installs into a throw-away
// root with its own empty dpkg database, the desktop knowing it opens SWF movies, and
// its removal leaving nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ConsoleRun.h"

namespace quorvane::package {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleResult;
using testing::RunFile;
using testing::TempDir;
using testing::WriteText;

// dpkg looks for ldconfig and friends in PATH, which a non-root caller may lack.
const std::string kSystemPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Absolute install paths, compared with the package listing once the leading "." of each entry is
// removed.
const std::set<std::string> kPackagedFiles = {
    "/usr/bin/quorvane",
    "/usr/share/applications/quorvane.desktop",
    "/usr/share/icons/hicolor/scalable/apps/quorvane.svg",
    "/usr/share/man/man1/quorvane.1.gz",
};

std::string Describe(const ConsoleResult& r) { return "status " + std::to_string(r.status) + "\n" + r.out + r.err; }

// A package built from the test build tree and installed into root/ with dpkg.
class InstalledPackage : public ::testing::Test {
 protected:
  // Runs before every test, so each test builds its own package and installs it into its own root.
  void SetUp() override {
    // The architecture dpkg reports is part of the .deb file name CPack produces.
    const std::string arch = Trimmed(Run("dpkg", {"--print-architecture"}).out);
    const ConsoleResult made = Run("cpack", {"--config", std::string(QUORVANE_BINARY_DIR) + "/CPackConfig.cmake",
                                             "-B", dir / "out"});
    ASSERT_EQ(made.status, 0) << Describe(made);
    // The expected name has the form quorvane_<version>_<arch>.deb inside out/.
    deb = dir / ("out/quorvane_" + std::string(QUORVANE_VERSION) + "_" + arch + ".deb");
    ASSERT_TRUE(fs::is_regular_file(deb)) << made.out;

    root = dir / "root";
    // An empty dpkg database under root: the info and updates directories plus empty status and
    // available files, which dpkg --root needs before it will install.
    fs::create_directories(root + "/var/lib/dpkg/info");
    fs::create_directories(root + "/var/lib/dpkg/updates");
    WriteText(root + "/var/lib/dpkg/status", "");
    WriteText(root + "/var/lib/dpkg/available", "");
    // --force-depends lets the install succeed even though the empty root has none of the listed
    // dependencies.
    const ConsoleResult installed = Dpkg({"--force-depends", "-i", deb});
    ASSERT_EQ(installed.status, 0) << Describe(installed);
  }

  static std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  static ConsoleResult Run(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {}) {
    return RunFile(program, args, {}, env);
  }

  ConsoleResult Dpkg(std::vector<std::string> args) const {
    // The root, non-root and log options are put before the caller's own arguments, and PATH is
    // set so dpkg can find its helper tools.
    args.insert(args.begin(), {"--root=" + root, "--force-not-root", "--log=/dev/null"});
    return Run("dpkg", args, {kSystemPath});
  }

  // Environment in which only the root's shared data and a private home count.
  std::vector<std::string> DesktopEnvironment() const {
    // The root's bin comes first on PATH, and XDG_DATA_DIRS points only at the root's share, so
    // gio sees the installed desktop entry and nothing from the host.
    return {"PATH=" + root + "/usr/bin:/usr/bin:/bin", "XDG_DATA_DIRS=" + root + "/usr/share",
            "XDG_DATA_HOME=" + dir / "home/data", "XDG_CONFIG_HOME=" + dir / "home/config",
            "XDG_CONFIG_DIRS=" + dir / "home/etc"};
  }

  // Holds out/ for the package, root/ for the install and home/ for the desktop variables.
  TempDir dir;
  std::string deb;
  std::string root;
};

TEST_F(InstalledPackage, ControlDataNamesThePackageAndTheComputedDependencies) {
  const ConsoleResult info = Run("dpkg-deb", {"-I", deb});
  ASSERT_EQ(info.status, 0) << Describe(info);
  for (const std::string& line : std::vector<std::string>{" Package: quorvane", " Version: " + std::string(QUORVANE_VERSION),
                                  " Section: video", " Priority: optional"}) {
    EXPECT_TRUE(info.Has(line)) << line << "\n" << info.out;
  }
  std::string depends;
  for (const std::string& line : info.lines) {
    // rfind(..., 0) == 0 tests for a prefix; if several lines match, the last one is kept.
    if (line.rfind(" Depends: ", 0) == 0) depends = line;
  }
  for (const std::string library : {"libgtk-3-0", "libc6", "libstdc++6", "libcairo2", "libsqlite3-0"}) {
    EXPECT_NE(depends.find(library + " (>="), std::string::npos) << library << "\n" << info.out;
  }
}

TEST_F(InstalledPackage, HoldsExactlyTheProgramDesktopEntryIconAndManualPage) {
  const ConsoleResult list = Run("dpkg-deb", {"-c", deb});
  ASSERT_EQ(list.status, 0) << Describe(list);
  std::set<std::string> files;
  for (const std::string& line : list.lines) {
    // dpkg-deb -c lines begin with the file mode: '-' marks regular files, so directories and
    // links are skipped.
    if (line.empty() || line[0] != '-') continue;  // directories
    // The path is the last space-separated field, such as "./usr/bin/quorvane"; cutting at the
    // first '/' gives "/usr/bin/quorvane".
    std::string path = line.substr(line.rfind(' ') + 1);
    files.insert(path.substr(path.find('/')));
  }
  EXPECT_EQ(files, kPackagedFiles);
  for (const std::string& file : kPackagedFiles) EXPECT_TRUE(fs::is_regular_file(root + file)) << file;
}

TEST_F(InstalledPackage, InstalledFilesWork) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string expectedLine;  // a line of its standard output
  };
  const std::string share = root + "/usr/share";
  // An empty expectedLine means the tool must succeed and print nothing at all, as
  // desktop-file-validate does for a valid entry.
  const std::vector<Case> cases = {
      {root + "/usr/bin/quorvane", {"--version"}, "quorvane " + std::string(QUORVANE_VERSION)},
      {root + "/usr/bin/quorvane", {"--help"}, "usage: quorvane COMMAND [OPTIONS]"},
      {"desktop-file-validate", {share + "/applications/quorvane.desktop"}, ""},
      {"grep", {"-x", "Exec=quorvane run %f", share + "/applications/quorvane.desktop"}, "Exec=quorvane run %f"},
      {"xmllint", {"--xpath", "name(/*)", share + "/icons/hicolor/scalable/apps/quorvane.svg"}, "svg"},
      {"man", {"-l", share + "/man/man1/quorvane.1.gz"}, "NAME"},
      {"sh", {"-c", "zcat \"$0\" | grep '^\\.TH'", share + "/man/man1/quorvane.1.gz"},
       ".TH QUORVANE 1 \"2026\" \"quorvane " + std::string(QUORVANE_VERSION) + "\" \"User Commands\""},
  };
  for (const Case& c : cases) {
    // MANWIDTH and LC_ALL fix the width and locale, so man and grep output does not depend on the
    // caller's terminal or language.
    const ConsoleResult r = Run(c.program, c.args, {"MANWIDTH=80", "LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.status, 0) << c.program << " " << c.args.back() << "\n" << Describe(r);
    if (c.expectedLine.empty()) {
      EXPECT_EQ(r.out + r.err, "") << c.program;
    } else {
      EXPECT_TRUE(r.Has(c.expectedLine)) << c.program << ": no line '" << c.expectedLine << "' in\n" << r.out;
    }
  }
}

TEST_F(InstalledPackage, DesktopOpensSwfMoviesWithIt) {
  // Builds the MIME cache in the root's applications directory, which gio then reads through
  // XDG_DATA_DIRS.
  const ConsoleResult cache = Run("update-desktop-database", {root + "/usr/share/applications"});
  ASSERT_EQ(cache.status, 0) << Describe(cache);
  for (const std::string type : {"application/x-shockwave-flash", "application/vnd.adobe.flash.movie"}) {
    const ConsoleResult r = Run("gio", {"mime", type}, DesktopEnvironment());
    EXPECT_EQ(r.status, 0) << Describe(r);
    // gio quotes the type with the Unicode curly quotes U+201C and U+201D, so the expected text
    // has to use them too.
    EXPECT_TRUE(r.Has("Default application for \u201c" + type + "\u201d: quorvane.desktop")) << Describe(r);
  }
}

TEST_F(InstalledPackage, RemovalLeavesNothingBehind) {
  const ConsoleResult removed = Dpkg({"-r", "quorvane"});
  ASSERT_EQ(removed.status, 0) << Describe(removed);
  // /usr must be gone entirely, so every directory the package created is expected to go as well,
  // not only its files.
  EXPECT_FALSE(fs::exists(root + "/usr"));
  std::set<std::string> left;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    // dpkg's own database files are left out, since removal does not delete the database.
    if (e.is_regular_file() && e.path().string().find("/var/lib/dpkg/") == std::string::npos) {
      left.insert(e.path().string());
    }
  }
  EXPECT_EQ(left, std::set<std::string>{});
  const ConsoleResult status = Run("dpkg-query", {"--admindir=" + root + "/var/lib/dpkg", "-W", "quorvane"});
  // A non-zero status means dpkg-query finds no quorvane package in the root's database.
  EXPECT_NE(status.status, 0) << Describe(status);
}

}  // namespace
}  // namespace quorvane::package
