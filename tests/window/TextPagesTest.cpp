// Printing's page layout: lines top to bottom, a new page when the next line does
// not fit, and the PDF a run without a display prints to.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include "platform/cairo/TextPages.h"
#include "support/ConsoleRun.h"

namespace quorvane::platform {
namespace {

TEST(TextPages, NewPageWhenTheNextLineDoesNotFit) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) lines.push_back(i % 10 == 0 ? "" : "line " + std::to_string(i));
  TextPages pages(lines);
  const int count = pages.Paginate(layout, 200);
  EXPECT_GT(count, 4);
  TextPages one({"only"});
  EXPECT_EQ(one.Paginate(layout, 200), 1);
  TextPages none({});
  EXPECT_EQ(none.Paginate(layout, 200), 1);  // an empty job still has its page
  TextPages tall({"a", "b"});
  EXPECT_EQ(tall.Paginate(layout, 1), 2);  // a line taller than the page gets a page of its own
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(TextPages, PdfHasOnePagePerPageOfText) {
  testing::TempDir dir;
  std::vector<std::string> lines(300, "A line of text");
  WriteTextPdf(lines, dir / "job.pdf");
  const std::string pdf = testing::ReadText(dir / "job.pdf");
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
  size_t pages = 0;
  for (size_t at = 0; (at = pdf.find("/Type /Page\n", at)) != std::string::npos; ++at) ++pages;
  size_t pages2 = 0;
  for (size_t at = 0; (at = pdf.find("/Type /Page ", at)) != std::string::npos; ++at) ++pages2;
  EXPECT_GT(pages + pages2, 3u);
  EXPECT_THROW(WriteTextPdf(lines, dir / "missing/folder/job.pdf"), std::runtime_error);
}

}  // namespace
}  // namespace quorvane::platform
