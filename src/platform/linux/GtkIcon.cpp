/*
 * Draws the program's icon and its built-in About picture with cairo onto image surfaces and
 * copies them into new GdkPixbufs. Both share the rounded-square mark; the picture adds a vertical
 * gradient and the program's name centred below the mark.
 */
#include "platform/linux/GtkIcon.h"

#include <gdk/gdk.h>

#include <cmath>

namespace quorvane::platform {

namespace {

// A rounded square in the program's blue with a white "play" triangle.
void DrawMark(cairo_t* cr, double x, double y, double size) {
  // The corner radius is 18% of the side: 8.64 pixels for a 48-pixel icon. The four quarter arcs
  // run clockwise from the top-right corner, and cairo joins them with straight edges.
  const double r = size * 0.18;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + size - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + size - r, y + size - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + size - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.11, 0.35, 0.62);
  cairo_fill(cr);
  cairo_move_to(cr, x + size * 0.36, y + size * 0.25);
  cairo_line_to(cr, x + size * 0.76, y + size * 0.5);
  cairo_line_to(cr, x + size * 0.36, y + size * 0.75);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
}

// Takes over the surface and destroys it once its pixels are copied into the pixbuf.
GdkPixbuf* ToPixbuf(cairo_surface_t* surface, int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
  cairo_surface_destroy(surface);
  return pixbuf;
}

}  // namespace

GdkPixbuf* MakeAppIcon(int size) {
  // ARGB32 keeps the corners outside the rounded square transparent.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  DrawMark(cr, 0, 0, size);
  cairo_destroy(cr);
  return ToPixbuf(surface, size, size);
}

GdkPixbuf* MakeAboutPicture(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.05, 0.09, 0.2);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.13, 0.38, 0.62);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // For the 298 x 208 picture the mark is 83.2 pixels, at x 107.4 and y 29.12; the text is 22.88
  // high with its baseline at 170.56.
  const double mark = std::min(width, height) * 0.4;
  DrawMark(cr, (width - mark) / 2, height * 0.14, mark);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, height * 0.11);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, "Quorvane", &ext);
  // Subtracting x_bearing centres the drawn ink rather than the pen advance.
  cairo_move_to(cr, (width - ext.width) / 2 - ext.x_bearing, height * 0.82);
  cairo_show_text(cr, "Quorvane");
  cairo_destroy(cr);
  return ToPixbuf(surface, width, height);
}

}  // namespace quorvane::platform
