// FileReference over the projector's HTTP client against a server on
// loopback: a chosen file uploaded as a multipart form, a download saved
// where the dialog says, and the events a listener hears when the server
// answers, refuses or is not there.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "movie/player.h"
#include "shell/MovieDownloads.h"
#include "support/MovieRun.h"
#include "support/PeerProcess.h"
#include "support/SwfBuilder.h"

using quorvane::movie::Player;
using quorvane::movie::avm1::FileBrowse;
using quorvane::testing::ActionBuilder;
using quorvane::testing::CallOn;
using quorvane::testing::PeerProcess;
using quorvane::testing::PeerScript;
using quorvane::testing::SwfBuilder;

namespace fs = std::filesystem;

namespace {

using Actions = std::function<void(ActionBuilder&)>;

// Reads the whole file as bytes; a missing file yields an empty string, so the checks fail on
// content rather than throwing.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FileReferenceHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the process id so separate test processes do not share files;
    // note.txt holds 5 bytes, which is where "onProgress 5 5" comes from.
    dir_ = fs::temp_directory_path() / ("quorvane-fileref-http-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "received");
    std::ofstream(dir_ / "note.txt") << "hello";
    server_.emplace(std::vector<std::string>{"/usr/bin/python3", PeerScript("movie_http_peer.py"),
                                             (dir_ / "received").string()});
    ASSERT_TRUE(server_->ready());
    base_ = "http://127.0.0.1:" + std::to_string(server_->port());
  }
  void TearDown() override {
    // The server is stopped before its output directory is removed.
    server_.reset();
    fs::remove_all(dir_);
  }

  // A FileReference "file" whose listener traces every event (onSelect the
  // chosen name, the others their two arguments after the object: progress
  // counts, HTTP status). start runs in the first frame, onSelect's actions
  // after its trace. Plays until an event that ends a transfer was heard.
  std::vector<std::string> Play(const Actions& start, const Actions& onSelect, const std::string& chosen) {
    ActionBuilder a;
    a.Push({"listener", 0, "Object"}).Op(0x40).SetVariable();
    a.Push("file").Push({0, "flash"}).GetVariable().Push("net").GetMember().Push("FileReference").Op(0x53).SetVariable();
    // Every event gets a handler with parameters a, b, c; arguments it is not given trace as
    // "undefined". onSelect traces a.name and then runs the onSelect actions, so an upload or
    // download starts only after the chooser has answered.
    for (const std::string event : {"onSelect", "onCancel", "onOpen", "onProgress", "onComplete", "onHTTPError",
                                    "onIOError", "onSecurityError"}) {
      ActionBuilder body;
      if (event == "onSelect") {
        body.Push("onSelect ").Push("a").GetVariable().Push("name").GetMember().Op(0x47).Trace();
        onSelect(body);
      } else {
        body.Push(event + " ").Push("b").GetVariable().Op(0x47).Push(" ").Op(0x47);
        body.Push("c").GetVariable().Op(0x47).Trace();
      }
      a.Push("listener").GetVariable().Push(event);
      a.DefineFunction("", {"a", "b", "c"}, body).SetMember();
    }
    a.Push("listener").GetVariable().Push({1, "file"}).GetVariable().Push("addListener").Op(0x52).Pop();
    start(a);
    a.Stop();
    Player player;
    // The chooser callback answers every browse or save dialog with dir_/chosen, so a download is
    // written to that path.
    quorvane::shell::UseHttpDownloads(player);
    std::vector<std::string> traces;
    player.SetTraceSink([&](const std::string& s) { traces.push_back(s); });
    player.SetFileChooser([&](const FileBrowse&) { return std::vector<std::string>{(dir_ / chosen).string()}; });
    SwfBuilder movie(8);
    movie.DoAction(a).ShowFrame();
    std::string error;
    EXPECT_TRUE(player.LoadBytes(movie.Build(), &error)) << error;
    // Only onComplete, onHTTPError and onIOError end a transfer; onOpen and onProgress do not.
    auto ended = [&] {
      return std::any_of(traces.begin(), traces.end(), [](const std::string& t) {
        return t.starts_with("onComplete") || t.starts_with("onHTTPError") || t.starts_with("onIOError");
      });
    };
    // The transfer runs on its own thread: frames go on until it has ended.
    for (int i = 0; i < 3000 && !ended(); ++i) {
      player.AdvanceFrame();
      if (!ended()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more frame collects events queued after the ending one, such as the "onProgress 0 0"
    // that follows onIOError for a missing download.
    player.AdvanceFrame();  // what follows the end
    return traces;
  }

  fs::path dir_;
  std::optional<PeerProcess> server_;
  std::string base_;
};

void Browse(ActionBuilder& a) { CallOn(a, "file", "browse").Pop(); }

Actions Upload(const std::string& url) {
  return [url](ActionBuilder& a) { CallOn(a, "file", "upload", {url}).Pop(); };
}

Actions Download(const std::vector<quorvane::testing::PushArg>& args) {
  return [args](ActionBuilder& a) { CallOn(a, "file", "download", args).Pop(); };
}

void Nothing(ActionBuilder&) {}

}  // namespace

// The server stores each form part under received: the file part as "Filedata-" plus its name, and
// the Filename and Upload fields as files of their own.
TEST_F(FileReferenceHttp, UploadSendsTheFileAsAFormAndHearsTheAnswer) {
  EXPECT_EQ(Play(Browse, Upload(base_ + "/upload"), "note.txt"),
            (std::vector<std::string>{"onSelect note.txt", "onOpen undefined undefined", "onProgress 5 5",
                                      "onComplete undefined undefined"}));
  EXPECT_EQ(ReadFile(dir_ / "received" / "Filedata-note.txt"), "hello");
  EXPECT_EQ(ReadFile(dir_ / "received" / "Filename"), "note.txt");
  EXPECT_EQ(ReadFile(dir_ / "received" / "Upload"), "Submit Query");

  // A wrong path still sends the body, so progress is heard before the 404; a port with no server
  // fails before any progress.
  EXPECT_EQ(Play(Browse, Upload(base_ + "/elsewhere"), "note.txt"),
            (std::vector<std::string>{"onSelect note.txt", "onOpen undefined undefined", "onProgress 5 5",
                                      "onHTTPError 404 undefined"}));
  const int closed = quorvane::testing::FreePort();
  EXPECT_EQ(Play(Browse, Upload("http://127.0.0.1:" + std::to_string(closed) + "/upload"), "note.txt"),
            (std::vector<std::string>{"onSelect note.txt", "onOpen undefined undefined",
                                      "onIOError undefined undefined"}));
}

TEST_F(FileReferenceHttp, DownloadSavesWhereTheDialogSaysOrReportsTheFailure) {
  // The 15 in "onProgress 15 15" is the length of "downloaded text".
  EXPECT_EQ(Play(Download({base_ + "/file", "saved.txt"}), Nothing, "saved.txt"),
            (std::vector<std::string>{"onSelect saved.txt", "onOpen undefined undefined", "onProgress 15 15",
                                      "onComplete undefined undefined"}));
  EXPECT_EQ(ReadFile(dir_ / "saved.txt"), "downloaded text");

  // The player traces its own "Error opening URL" line before onIOError, progress 0 0 arrives
  // afterwards, and no file is created at the chosen path.
  EXPECT_EQ(Play(Download({base_ + "/missing"}), Nothing, "other.txt"),
            (std::vector<std::string>{"onSelect other.txt", "onOpen undefined undefined",
                                      "Error opening URL '" + base_ + "/missing'", "onIOError undefined undefined",
                                      "onProgress 0 0"}));
  EXPECT_FALSE(fs::exists(dir_ / "other.txt"));
}
