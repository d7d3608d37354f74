// Text laid out on pages with cairo and Pango alone (no toolkit), shared by the
// GTK print job and the headless window's PDF output:
//
//   TextPages pages(lines);
//   int count = pages.Paginate(layout, printableHeight);
//   for (int p = 0; p < count; ++p) pages.DrawPage(cr, layout, p);  // one page each
//
// WriteTextPdf does all of that into an A4 PDF file.
#pragma once
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace quorvane::platform {

// Text lines laid out on pages for printing: each line at the left edge below the
// previous one in the default font ("Sans 10"), a new page when the next line
// would not fit.
class TextPages {
 public:
  explicit TextPages(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Splits the lines into pages of the given printable height; returns the count
  // (at least 1). layout is any Pango layout of the target (its font is set here).
  int Paginate(PangoLayout* layout, double pageHeight);
  // Draws one page at the origin of cr with layout (of the same target).
  void DrawPage(cairo_t* cr, PangoLayout* layout, int page) const;
  int Pages() const { return static_cast<int>(pageStarts_.size()); }

 private:
  std::vector<std::string> lines_;
  std::vector<double> heights_;
  std::vector<size_t> pageStarts_;
};

// Writes the lines as an A4 PDF document (half-inch margins) to path; throws
// std::runtime_error when it cannot be written.
void WriteTextPdf(const std::vector<std::string>& lines, const std::string& path);

}  // namespace quorvane::platform
