// The update install on a package of a given size against the tools that do the same
// work from the command line: `minisign -V` of the package, then `tar xzf` of it.
//
//   install_bench prepare WORK MIB   makes WORK/Quillnest.app.tar.gz (about MIB MiB, files of
//                                    random bytes), a key pair and the package's signature
//   install_bench run WORK           one install into a fresh running bundle (verify, unpack,
//                                    swap), then the reference on the same package; prints
//                                    install_ms and reference_ms
//
// One install per process: a process that installed an update refuses a second one.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <random>
#include <string>


#include "core/process.h"
#include "updates/base64.h"
#include "updates/install.h"

namespace fs = std::filesystem;
using namespace qn;

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string base64(std::string_view bytes) { return encode_base64(bytes); }

// Only the version varies: prepare packs 1.1.0, and run_once installs it over a bundle of 1.0.1.
// The edition is the one that run_once puts in its settings.
std::string info_plist(std::string_view version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleExecutable</key><string>quillnest</string>"
         "<key>CFBundleIdentifier</key><string>com.tallowmere.local</string>"
         "<key>CFBundleShortVersionString</key><string>" +
         std::string(version) + "</string><key>QuillnestEdition</key><string>commercial</string></dict></plist>\n";
}

// Returns the raw status of std::system, which is not an exit code; callers compare it with 0 and
// nothing else.
int run(const std::string& command) {
  int status = std::system(command.c_str());
  if (status != 0) std::fprintf(stderr, "install_bench: failed: %s\n", command.c_str());
  return status;
}

int prepare(const fs::path& work, int mib) {
  // Everything already in WORK is deleted, so it must be a folder of the bench's own.
  fs::remove_all(work);
  fs::path tree = work / "tree/Quillnest.app/Contents";
  write_file(tree / "Info.plist", info_plist("1.1.0"));
  // The fixed seed gives the same file contents for the same MIB. Random bytes hardly compress,
  // which keeps the package near the size asked for.
  std::mt19937_64 random(42);
  // One chunk is 1,048,576 bytes and becomes one file. The size is a multiple of 8, so the last
  // 8-byte copy ends exactly at the end.
  std::string chunk(1 << 20, '\0');
  for (int i = 0; i < mib; ++i) {
    for (std::size_t k = 0; k < chunk.size(); k += 8) {
      std::uint64_t v = random();
      std::memcpy(chunk.data() + k, &v, 8);
    }
    write_file(tree / "Resources" / ("part-" + std::to_string(i) + ".bin"), chunk);
  }
  // The first 4,096 bytes of the last chunk stand in for the program.
  write_file(tree / "MacOS/quillnest", chunk.substr(0, 4 << 10));
  std::string w = work.string();
  // Packing from inside tree makes the names in the archive start at Quillnest.app instead of at
  // the work path.
  if (run("cd '" + w + "/tree' && tar czf ../Quillnest.app.tar.gz Quillnest.app") != 0) return 1;
  // -W makes a key without a password, so neither this step nor the signing stops to ask for one.
  if (run("minisign -G -W -f -p '" + w + "/key.pub' -s '" + w + "/key.sec' >/dev/null") != 0) return 1;
  if (run("minisign -S -s '" + w + "/key.sec' -m '" + w + "/Quillnest.app.tar.gz' -x '" + w +
          "/Quillnest.app.tar.gz.minisig' >/dev/null") != 0)
    return 1;
  // A run needs the package, its signature and the public key; the unpacked tree has served its
  // purpose.
  fs::remove_all(work / "tree");
  std::printf("package_bytes %ju\n", static_cast<std::uintmax_t>(fs::file_size(work / "Quillnest.app.tar.gz")));
  return 0;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int run_once(const fs::path& work) {
  fs::path apps = work / "apps";
  // Each run starts from a fresh old bundle, whatever an earlier run left behind.
  fs::remove_all(apps);
  write_file(apps / "Quillnest.app/Contents/Info.plist", info_plist("1.0.1"));
  write_file(apps / "Quillnest.app/Contents/MacOS/quillnest", "old");
  InstallSettings settings;
  // The whole key file is encoded, comment line included, and so is the signature file below.
  settings.public_key = base64(read_file(work / "key.pub"));
  settings.edition = "commercial";
  settings.executable = (apps / "Quillnest.app/Contents/MacOS/quillnest").string();
  Release release{"1.1.0", {"z", "e"}, base64(read_file(work / "Quillnest.app.tar.gz.minisig"))};
  std::string package = (work / "Quillnest.app.tar.gz").string();

  // Reading and encoding the key and the signature are done by now and stay out of the install
  // time.
  auto start = std::chrono::steady_clock::now();
  auto installed = install_package(package, release, "1.0.1", settings);
  double install_ms = ms_since(start);
  if (!installed) {
    std::fprintf(stderr, "install_bench: install failed: %s\n", installed.error().c_str());
    return 1;
  }

  fs::path reference = work / "reference";
  fs::remove_all(reference);
  fs::create_directories(reference);
  // The two tools run one after the other, so the reference is their sum. Both results are checked
  // after the clock has stopped.
  start = std::chrono::steady_clock::now();
  auto verified = run_process({"minisign", "-V", "-q", "-p", (work / "key.pub").string(), "-m", package}, false);
  auto unpacked = run_process({"tar", "xzf", package, "-C", reference.string()}, false);
  double reference_ms = ms_since(start);
  // Each result is tested twice: first that there is one at all, then that the tool succeeded.
  if (!verified || !verified->succeeded() || !unpacked || !unpacked->succeeded()) {
    std::fprintf(stderr, "install_bench: the reference tools failed\n");
    return 1;
  }
  // Cleared on success alone; a failed run leaves its folders for inspection. The package stays
  // for the next run.
  fs::remove_all(reference);
  fs::remove_all(apps);
  std::printf("install_ms %.1f\nreference_ms %.1f\n", install_ms, reference_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string action = argc > 1 ? argv[1] : "";
  if (action == "prepare" && argc == 4) return prepare(argv[2], std::atoi(argv[3]));
  if (action == "run" && argc == 3) return run_once(argv[2]);
  std::fprintf(stderr, "usage: install_bench prepare WORK MIB | install_bench run WORK\n");
  return 2;
}
