#pragma once
// Refuses progressive JPEGs that hold more scans than any real picture needs.
// Every scan makes libjpeg walk the whole coefficient buffer, so a small file of
// thousands of empty scans would keep the decoder busy for minutes. The limit
// watches the decoder through libjpeg's progress monitor and stops it through the
// caller's error manager with the message "JPEG image has too many scans".
//
//   jpeg_decompress_struct info;
//   info.err = jpeg_std_error(&errors);  // error_exit set to the caller's longjmp
//   jpeg_create_decompress(&info);
//   swf::JpegScanLimit scanLimit;         // plain data: safe across setjmp
//   scanLimit.Attach(info);
//   ... jpeg_read_header, jpeg_start_decompress ...
//
// The limit must outlive the decoding. The JPEG headers (<cstdio>, <jpeglib.h>)
// must be included before this one.

namespace quorvane::movie::swf {

// Real encoders write at most a few dozen scans; libjpeg-turbo's own tools advise a
// limit in the hundreds.
inline constexpr int kMaxJpegScans = 1000;

struct JpegScanLimit {
  jpeg_progress_mgr progress{};

  // Installs the limit on a decompressor made with jpeg_create_decompress (which
  // clears the progress hook) and whose error manager is already set.
  void Attach(jpeg_decompress_struct& info) {
    progress.progress_monitor = Monitor;
    info.progress = &progress;
    static const char* const kMessages[] = {"JPEG image has too many scans", nullptr};
    info.err->addon_message_table = kMessages;
    info.err->first_addon_message = kTooManyScans;
    info.err->last_addon_message = kTooManyScans;
  }

 private:
  static constexpr int kTooManyScans = 1000;  // after the library's own message codes

  static void Monitor(j_common_ptr common) {
    if (!common->is_decompressor) return;
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number <= kMaxJpegScans) return;
    common->err->msg_code = kTooManyScans;
    (*common->err->error_exit)(common);
  }
};

}  // namespace quorvane::movie::swf
