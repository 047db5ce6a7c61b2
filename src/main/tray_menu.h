// The tray menu's two items, retitled when the page changes the language.
#pragma once

#include <memory>

#include "platform/shell.h"

namespace qn {

struct TrayMenu {
  std::shared_ptr<TrayItem> show;  // item "show"
  std::shared_ptr<TrayItem> exit;  // item "exit"
};

}  // namespace qn
