// Set once an update has been installed in this process: a second install is refused,
// and `quit` restarts only then. Release store, acquire load.
#pragma once

namespace qn {

void set_update_installed();
bool update_installed();

}  // namespace qn
