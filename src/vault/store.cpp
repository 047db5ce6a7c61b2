/*
 * Defines Vault's special members where FolderWatcher is a complete type, as destroying its
 * unique_ptr requires.
 */
#include "vault/store.h"

#include "core/utf8.h"
#include "vault/watcher.h"

namespace qn {

Vault::Vault() = default;
Vault::Vault(Vault&&) noexcept = default;
Vault& Vault::operator=(Vault&&) noexcept = default;
Vault::~Vault() = default;

std::string root_text(const Vault& vault) { return lossy_utf8(vault.root); }

}  // namespace qn
