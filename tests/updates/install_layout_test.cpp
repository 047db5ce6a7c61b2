// `cmake --install` makes a bundle that the update install accepts as the running one:
// its Info.plist names this build, and the launcher leads back into the bundle.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/package_version.h"
#include "resources/build_settings.h"
#include "support/temp_dir.h"
#include "updates/bundle.h"

namespace qn {
namespace {

TEST(InstallLayout, TheInstalledBundleIsTheOneUpdatesExpect) {
  test::TempDir prefix;
  std::string command = "cmake --install '" + std::string(QUILLNEST_BUILD_DIR) + "' --prefix '" + prefix.path() +
                        "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string bundle = prefix / "Quillnest.app";
  EXPECT_TRUE(check_bundle_info(bundle, {std::string(build::edition), std::string(package_version)}));
  EXPECT_EQ(locate_running_bundle(prefix / "bin/quillnest").value_or("(not located)"), bundle);
  EXPECT_NE(test::read_file(prefix / "share/applications/quillnest.desktop")
                .find("\nExec=" + prefix.path() + "/bin/quillnest\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qn
