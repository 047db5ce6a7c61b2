// Starting at login: the command `login` reads the login item's status and switches it
// through the system's login-item service (here an XDG autostart entry).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"

namespace qn {

// The service's status numbers as the page reads them; only `enabled` counts as on.
enum LoginItemStatus : std::int64_t {
  login_not_registered = 0,
  login_enabled = 1,
  login_requires_approval = 2,
  login_not_found = 3,
};

// What the system says when a change fails: an error domain and its code.
struct LoginServiceError {
  std::string domain;
  std::int64_t code = 0;
};

class LoginService {
 public:
  virtual ~LoginService() = default;
  virtual std::int64_t status() = 0;
  // A failure may come without the system's error.
  virtual std::expected<void, std::optional<LoginServiceError>> register_item() = 0;
  virtual std::expected<void, std::optional<LoginServiceError>> unregister_item() = 0;
};

// Body of `login`: without `enable` only reads; otherwise registers or unregisters when
// the wish differs from "enabled", then answers the status read anew. No service at all
// answers that login items are unavailable.
Result<std::int64_t> set_login_item(LoginService* service, std::optional<bool> enable);

}  // namespace qn
