#pragma once

typedef struct _GdkPixbuf GdkPixbuf;

namespace quorvane::platform {

// The program's icon, drawn at size x size pixels (a new reference; null only
// when memory runs out).
GdkPixbuf* MakeAppIcon(int size);

// The About window's built-in picture at width x height pixels (a new reference).
GdkPixbuf* MakeAboutPicture(int width, int height);

}  // namespace quorvane::platform
