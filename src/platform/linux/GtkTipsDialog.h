// The tips dialog as a modal GTK dialog.
#pragma once
#include <memory>

#include "platform/TipsDialog.h"

namespace quorvane::platform {

std::unique_ptr<TipsDialog> MakeGtkTipsDialog();

}  // namespace quorvane::platform
