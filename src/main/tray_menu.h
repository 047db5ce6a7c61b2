// The tray menu's two items, retitled when the page changes the language.
#pragma once

#include <mutex>
#include <string>

#include "core/messages.h"

namespace qn {

struct TrayMenu {
  std::mutex mutex;
  std::string show;  // item `show`
  std::string exit;  // item `exit`
};

}  // namespace qn
