/*
 * Reads the login item's status and switches it on request, asking the service again afterwards.
 */
#include "main/login_item.h"

#include <fmt/format.h>

#include "core/messages.h"

namespace qn {

Result<std::int64_t> set_login_item(LoginService* service, std::optional<bool> enable) {
  if (!service) return fail(text(msg::login_unavailable));
  std::int64_t status = service->status();
  // With status 2, a wish of true registers and false does nothing, since only 1 counts as on.
  if (enable && *enable != (status == login_enabled)) {
    auto changed = *enable ? service->register_item() : service->unregister_item();
    if (!changed) {
      std::string message = text(msg::login_update_failed);
      if (const auto& error = changed.error()) message += fmt::format(" ({} {})", error->domain, error->code);
      return fail(std::move(message));
    }
  }
  return service->status();
}

}  // namespace qn
