/*
 * Finds system fonts through Pango for a face, size and style, and caches what one character
 * shapes to and the ascent and descent of each style. GlyphFor puts the style's description on the
 * one shared context, itemizes a one-character string and shapes its first item. MetricsFor asks
 * the same context for the style's metrics. Both caches are keyed by FontKey, whose size is
 * rounded to 1/64 px, so styles closer than that share entries. A Glyph holds a raw PangoFont
 * pointer, so each cached glyph's font keeps a reference in fonts_ until destruction.
 */
#include "movie/render/DeviceFonts.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "movie/swf/Utf8.h"

namespace quorvane::movie::render {

namespace {

// The system family that stands for a face name; the player's generic names map
// to fontconfig's.
std::string FamilyFor(const std::string& face) {
  // Compared lowercased, so "_SANS" or "_Serif" map like the lowercase names; any other face is
  // passed through as given.
  std::string l(face);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (l == "_sans" || l.empty()) return "Sans";
  if (l == "_serif") return "Serif";
  if (l == "_typewriter") return "Monospace";
  return face;
}

// Keeps both the cache key and the Pango size in a bounded range: a size of 0 becomes 0.5 px and
// 5000 becomes 2048 px.
double ClampedSize(double size) { return std::clamp(size, 0.5, 2048.0); }

}  // namespace

DeviceFonts::DeviceFonts() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  context_ = pango_font_map_create_context(map);
  cairo_font_options_t* opts = cairo_font_options_create();
  // Metric hinting off and no hint style, with unrounded glyph positions below, keep advances
  // fractional rather than snapped to whole pixels.
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_, opts);
  cairo_font_options_destroy(opts);
  pango_context_set_round_glyph_positions(context_, FALSE);
  pango_context_set_language(context_, pango_language_from_string("en"));
}

DeviceFonts::~DeviceFonts() {
  for (PangoFont* f : fonts_) g_object_unref(f);
  if (context_) g_object_unref(context_);
}

DeviceFonts::FontKey DeviceFonts::KeyFor(const FontStyle& s) {
  // Size in 1/64 px: 12 gives 768 and 12.01 gives lround(768.64) = 769, so the two are cached
  // apart.
  return {FamilyFor(s.face), s.bold, s.italic, static_cast<int>(std::lround(ClampedSize(s.size) * 64))};
}

PangoFontDescription* DeviceFonts::Description(const FontStyle& s) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, FamilyFor(s.face).c_str());
  pango_font_description_set_weight(d, s.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, s.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // An absolute size is in device units scaled by PANGO_SCALE, so the clamped pixel size is used
  // directly rather than read as points.
  pango_font_description_set_absolute_size(d, ClampedSize(s.size) * PANGO_SCALE);
  return d;
}

DeviceFonts::Glyph DeviceFonts::GlyphFor(const FontStyle& style, uint32_t code) {
  auto k = std::make_pair(KeyFor(style), code);
  if (auto it = glyphs_.find(k); it != glyphs_.end()) return it->second;
  Glyph out;
  std::string s;
  // A tab is measured as a space, and surrogates or values past the Unicode range become U+FFFD so
  // AppendUtf8 only gets scalar values.
  swf::AppendUtf8(s, code == '\t' ? ' ' : swf::IsScalarValue(code) ? code : 0xFFFD);
  PangoFontDescription* desc = Description(style);
  // The description must be set on the context before itemizing, because pango_itemize picks fonts
  // from the context's current description.
  pango_context_set_font_description(context_, desc);
  pango_font_description_free(desc);
  GList* items = pango_itemize(context_, s.c_str(), 0, static_cast<int>(s.size()), nullptr, nullptr);
  if (items) {
    auto* item = static_cast<PangoItem*>(items->data);
    PangoGlyphString* gs = pango_glyph_string_new();
    pango_shape(s.c_str() + item->offset, item->length, &item->analysis, gs);
    // When no item or no font is found, out stays the default with a null font. It is still cached
    // below, so a missing character is not looked up again.
    if (gs->num_glyphs > 0 && item->analysis.font) {
      out.font = item->analysis.font;
      // The reference taken here is released in the destructor. fonts_ gains one entry per cached
      // glyph, even when the same font repeats.
      g_object_ref(out.font);
      fonts_.push_back(out.font);
      out.glyph = gs->glyphs[0].glyph;
      double adv = 0;
      // Advance is the width of every glyph in the first item. A character that shapes to several
      // glyphs gets their full width, though only the first glyph id is kept.
      for (int i = 0; i < gs->num_glyphs; ++i) adv += gs->glyphs[i].geometry.width;
      out.advance = adv / PANGO_SCALE;
    }
    pango_glyph_string_free(gs);
    for (GList* l = items; l; l = l->next) pango_item_free(static_cast<PangoItem*>(l->data));
    g_list_free(items);
  }
  glyphs_[k] = out;
  return out;
}

DeviceFonts::Metrics DeviceFonts::MetricsFor(const FontStyle& style) {
  FontKey key = KeyFor(style);
  if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
  Metrics m;
  PangoFontDescription* desc = Description(style);
  PangoFontMetrics* pm = pango_context_get_metrics(context_, desc, pango_language_from_string("en"));
  pango_font_description_free(desc);
  if (pm) {
    m.ascent = pango_font_metrics_get_ascent(pm) / double(PANGO_SCALE);
    m.descent = pango_font_metrics_get_descent(pm) / double(PANGO_SCALE);
    pango_font_metrics_unref(pm);
  }
  // Fallbacks use the unclamped style size: at size 20 a missing ascent becomes 18 px and a
  // missing descent 4 px.
  if (m.ascent <= 0) m.ascent = style.size * 0.9;
  if (m.descent <= 0) m.descent = style.size * 0.2;
  metrics_[key] = m;
  return m;
}

}  // namespace quorvane::movie::render
