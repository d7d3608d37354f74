// Writes the demo movie: text fields bound to variables that show what a few
// commands report, buttons that call commands, and an exit after a few seconds
// when started with --auto-exit (for runs without a display).
//
//   make_demo OUT.swf

#include <cstdio>

#include "support/SwfBuilder.h"

using quorvane::testing::ActionBuilder;
using quorvane::testing::SwfBuilder;
using quorvane::testing::TimelineBuilder;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo OUT.swf\n");
    return 2;
  }
  SwfBuilder movie(8, 12, 550, 400);
  movie.SetBackgroundColor(0xe4, 0xec, 0xf4);

  // Labels and result fields.
  struct Field {
    uint16_t id;
    const char* variable;
    const char* text;
    int x, y, w;
  } fields[] = {
      {1, "title", "Quorvane demo", 20, 16, 510},
      {2, "folder", "", 160, 70, 370},
      {3, "temp", "", 160, 110, 370},
      {4, "program", "", 160, 150, 370},
      {5, "clicked", "Press a button", 160, 190, 370},
      {6, "labelFolder", "Folder", 20, 70, 130},
      {7, "labelTemp", "Temporary", 20, 110, 130},
      {8, "labelProgram", "Program", 20, 150, 130},
      {9, "labelClicked", "Last click", 20, 190, 130},
      {10, "labelTime", "Say hello", 40, 306, 120},
      {11, "labelVersion", "Version", 220, 306, 120},
      {12, "labelExit", "Exit", 400, 306, 120},
  };
  for (const Field& f : fields) movie.DefineLabel(f.id, f.variable, f.text, f.w, 24);

  // Buttons: a rectangle each, with a command on release.
  movie.DefineShape(20, 0, 0, 150, 36);
  ActionBuilder time, exit, version;
  time.FSCommand("quorvane.setvar", "\"clicked\",\"hello from the first button\"");
  version.FSCommand("quorvane.version", "");
  exit.FSCommand("quorvane.exit", "");
  movie.DefineButton2(30, 20, time);
  movie.DefineButton2(31, 20, version);
  movie.DefineButton2(32, 20, exit);

  // Buttons first, their labels above them. Fields get no instance names: a name
  // would shadow the variable the field shows.
  uint16_t depth = 1;
  const int buttonX[] = {20, 200, 380};
  for (int i = 0; i < 3; ++i) {
    movie.PlaceObject2(depth, static_cast<uint16_t>(30 + i));
    movie.MoveObject2(depth, buttonX[i] * 20, 300 * 20);
    ++depth;
  }
  for (const Field& f : fields) {
    movie.PlaceObject2(depth, f.id);
    movie.MoveObject2(depth, f.x * 20, f.y * 20);
    ++depth;
  }

  ActionBuilder start;
  start.FSCommand("quorvane.appdir", "\"folder\"")
      .FSCommand("quorvane.tempdir", "\"temp\"")
      .FSCommand("quorvane.cmdparameters", "\"0\",program")
      .FSCommand("quorvane.cmdparameters", "\"1\",firstArgument")
      .TraceVar("folder");
  movie.DoAction(start).ShowFrame();
  for (int frame = 2; frame < 36; ++frame) movie.ShowFrame();

  // Last frame: stop, or end the run when asked to.
  ActionBuilder last;
  last.Push({"firstArgument"}).GetVariable().Push({"--auto-exit"}).Op(0x49)  // Equals2
      .Op(0x12)                                                               // Not
      .If("stay")
      .FSCommand("quorvane.exit", "")
      .Label("stay")
      .Stop();
  movie.DoAction(last).ShowFrame();
  return movie.WriteFile(argv[1]) ? 0 : 1;
}
