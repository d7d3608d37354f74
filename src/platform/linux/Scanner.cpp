/*
 * Scans one page from a SANE scanner into a ScannedPicture of packed 0xRRGGBB pixels. A
 * SaneSession object owns the library's lifetime and the open device, and releases both whenever
 * ScanPicture returns or throws. ScanPicture opens the device, starts the scan and checks the
 * frame parameters. It then fills a one-line buffer from repeated reads, turns each complete line
 * into pixels through Sample, and counts rows until the device reports end of data. The SANE calls
 * must come in that order: open, start, get parameters, read.
 */
#include "platform/Scanner.h"

#include <sane/sane.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quorvane::platform {

namespace {

// Cap on the total pixels of a scan: 2^27 = 134,217,728. At 2550 pixels a line that allows 52,634
// lines before the next one throws.
constexpr size_t kMaxPixels = size_t(1) << 27;

std::runtime_error ScanError(const std::string& what, SANE_Status status) {
  return std::runtime_error(what + ": " + sane_strstatus(status));
}

// SANE from sane_init to sane_exit, and the open device.
class SaneSession {
 public:
  // A failed sane_init throws from the constructor, so the destructor, and with it sane_exit, does
  // not run for it.
  SaneSession() {
    SANE_Int version = 0;
    SANE_Status status = sane_init(&version, nullptr);
    if (status != SANE_STATUS_GOOD) throw ScanError("The scanner library cannot start", status);
  }
  // The scan is cancelled and the device closed before sane_exit tears down the library.
  ~SaneSession() {
    if (device_) {
      sane_cancel(device_);
      sane_close(device_);
    }
    sane_exit();
  }
  SaneSession(const SaneSession&) = delete;
  SaneSession& operator=(const SaneSession&) = delete;

  void OpenDefault() {
    std::string name;
    // A non-empty SANE_DEFAULT_DEVICE picks the device by name. Otherwise the first listed device
    // is used, networked ones included, since local_only is false.
    if (const char* chosen = std::getenv("SANE_DEFAULT_DEVICE"); chosen && *chosen) {
      name = chosen;
    } else {
      const SANE_Device** devices = nullptr;
      SANE_Status status = sane_get_devices(&devices, SANE_FALSE);
      if (status != SANE_STATUS_GOOD || !devices || !devices[0]) throw std::runtime_error("No scanner was found");
      name = devices[0]->name;
    }
    SANE_Status status = sane_open(name.c_str(), &device_);
    if (status != SANE_STATUS_GOOD) {
      // Cleared so the destructor does not cancel or close a handle that was never opened.
      device_ = nullptr;
      throw ScanError("The scanner " + name + " cannot be opened", status);
    }
  }

  SANE_Handle device() const { return device_; }

 private:
  SANE_Handle device_ = nullptr;
};

// The sample at index of a line of the frame, scaled to 0..255.
uint32_t Sample(const std::vector<SANE_Byte>& line, int index, int depth) {
  // Depth 1 packs eight samples into a byte, the first in the high bit. Index 10 reads byte 1 at
  // shift 5, and a set bit becomes 0 while a clear one becomes 255.
  switch (depth) {
    case 1: return (line[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;  // 1 is black
    case 16: return line[index * 2 + 1];  // little-endian host order: the high byte
    default: return line[index];
  }
}

}  // namespace

ScannedPicture ScanPicture() {
  // The session lives for the whole scan, so any throw below still cancels, closes and exits SANE.
  SaneSession sane;
  sane.OpenDefault();
  SANE_Status status = sane_start(sane.device());
  if (status != SANE_STATUS_GOOD) throw ScanError("The scan cannot start", status);
  SANE_Parameters p{};
  status = sane_get_parameters(sane.device(), &p);
  if (status != SANE_STATUS_GOOD) throw ScanError("The scan cannot start", status);
  bool colour = p.format == SANE_FRAME_RGB;
  if ((p.format != SANE_FRAME_GRAY && !colour) || p.bytes_per_line <= 0 || p.pixels_per_line <= 0 ||
      (p.depth != 1 && p.depth != 8 && p.depth != 16)) {
    throw std::runtime_error("The scanner delivers a picture format that is not supported");
  }
  ScannedPicture picture;
  picture.width = p.pixels_per_line;
  std::vector<SANE_Byte> line(static_cast<size_t>(p.bytes_per_line));
  size_t filled = 0;
  for (;;) {
    SANE_Int length = 0;
    // sane_read may return fewer bytes than asked. filled keeps the bytes already in line, so each
    // read continues after them until a whole line is present.
    status = sane_read(sane.device(), line.data() + filled, static_cast<SANE_Int>(line.size() - filled), &length);
    // Bytes of an unfinished line left at end of data are not added to the picture.
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) throw ScanError("The scan failed", status);
    filled += static_cast<size_t>(length);
    if (filled < line.size()) continue;
    filled = 0;
    // Checked before a line is added, so pixels never exceeds kMaxPixels.
    if (picture.pixels.size() + picture.width > kMaxPixels) throw std::runtime_error("The scanned picture is too large");
    for (int x = 0; x < picture.width; ++x) {
      uint32_t r, g, b;
      if (colour) {
        // Colour lines interleave red, green and blue for each pixel, so pixel x starts at sample
        // 3x.
        r = Sample(line, x * 3, p.depth);
        g = Sample(line, x * 3 + 1, p.depth);
        b = Sample(line, x * 3 + 2, p.depth);
      } else {
        r = g = b = Sample(line, x, p.depth);
      }
      // r 255, g 128, b 0 packs to 0xFF8000.
      picture.pixels.push_back(r << 16 | g << 8 | b);
    }
    ++picture.height;
  }
  if (picture.height == 0) throw std::runtime_error("The scanner delivered no picture");
  return picture;
}

}  // namespace quorvane::platform
