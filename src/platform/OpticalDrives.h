// CD and DVD drives by drive letter. A letter names an optical drive when its drive
// table entry (QUORVANE_DRIVE_X) is the drive's device node (/dev/sr0) or a folder
// mounted from one.
#pragma once
#include <string>

#include "platform/Processes.h"

namespace quorvane::platform {

// A tray command that failed: the drive could not be opened (openFailed), or it
// refused the command.
struct TrayError : SystemError {
  TrayError(int code, bool openFailed) : SystemError(code), openFailed(openFailed) {}
  bool openFailed;
};

// Opens (ejects) or closes the drive's tray; throws TrayError.
void MoveTray(char letter, bool open);

// "D:\" for the first letter, A to Z, that names an optical drive; empty when none.
std::string FirstOpticalDrive();

}  // namespace quorvane::platform
