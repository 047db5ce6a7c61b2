// The login item as an XDG autostart entry: "$XDG_CONFIG_HOME/autostart/
// com.tallowmere.local.desktop" naming the running program (its installed launcher where
// one leads to it, else its executable) and the icon. Enabled while
// that entry exists, names this executable and is not switched off by Hidden or
// X-GNOME-Autostart-enabled; not found when there is no executable to name.
#pragma once

#include <optional>
#include <string>

#include "main/login_item.h"

namespace qn {

class XdgAutostart final : public LoginService {
 public:
  XdgAutostart(std::string autostart_dir, std::optional<std::string> executable);

  // The user's autostart folder and this process's executable; nothing when no
  // configuration folder can be named.
  static std::optional<XdgAutostart> for_this_program();

  std::int64_t status() override;
  std::expected<void, std::optional<LoginServiceError>> register_item() override;
  std::expected<void, std::optional<LoginServiceError>> unregister_item() override;

  std::string entry_path() const;
  // The installed launcher that leads to `executable`, or `executable` itself.
  static std::string launcher_for(const std::string& executable);
  // The entry's text for an executable, or nothing when a desktop entry cannot name it.
  static std::optional<std::string> entry_text(const std::string& executable);

 private:
  std::string dir_;
  std::optional<std::string> executable_;
};

}  // namespace qn
