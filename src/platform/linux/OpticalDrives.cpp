#include "platform/OpticalDrives.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/Paths.h"
#include "platform/linux/Fd.h"

namespace quorvane::platform {

namespace {

// The device a drive letter stands for: its table entry when that is a device
// node, else the device mounted at that folder; empty when there is none.
std::string DeviceOf(char letter) {
  std::string root = DriveRoot(letter);
  if (root.empty()) return {};
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) return {};
  if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return root;
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  std::ifstream mounts("/proc/self/mounts");
  std::string device;
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string source, target;
    if (fields >> source >> target && target == root && source.rfind("/dev/", 0) == 0) device = source;
  }
  return device;
}

bool IsOpticalDrive(const std::string& device) {
  Fd fd(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  return fd.get() >= 0 && ::ioctl(fd.get(), CDROM_GET_CAPABILITY, 0) >= 0;
}

}  // namespace

void MoveTray(char letter, bool open) {
  std::string device = DeviceOf(letter);
  if (device.empty()) throw TrayError(ENODEV, true);
  // No media needed: O_NONBLOCK opens an empty drive with its tray out.
  Fd fd(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw TrayError(errno, true);
  if (::ioctl(fd.get(), open ? CDROMEJECT : CDROMCLOSETRAY, 0) < 0) throw TrayError(errno, false);
}

std::string FirstOpticalDrive() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string device = DeviceOf(letter);
    if (!device.empty() && IsOpticalDrive(device)) return std::string(1, letter) + ":\\";
  }
  return {};
}

}  // namespace quorvane::platform
