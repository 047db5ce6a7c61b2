// `cmake --install` makes a bundle that the update install accepts as the running one:
// its Info.plist names this build, and the launcher leads back into the bundle; beside it
// the desktop entry, the icons in the theme and an AppStream record that validates.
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
  std::string entry = test::read_file(prefix / "share/applications/quillnest.desktop");
  for (const char* line : {"\nIcon=quillnest\n", "\nStartupWMClass=Quillnest\n", "\nKeywords=", "\nName[zh_TW]="})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  for (const char* icon : {"scalable/apps/quillnest.svg", "256x256/apps/quillnest.png", "symbolic/apps/quillnest-symbolic.svg"})
    EXPECT_TRUE(test::exists(prefix / (std::string("share/icons/hicolor/") + icon))) << icon;
  std::string validate = "appstreamcli validate --no-net '" + std::string(prefix / "share/metainfo/com.tallowmere.local.metainfo.xml") +
                         "' >/dev/null";
  EXPECT_EQ(std::system(validate.c_str()), 0);
}

}  // namespace
}  // namespace qn
