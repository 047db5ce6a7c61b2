// The inotify folder watcher on real folders: what each kind of change is reported as,
// folders that appear (or move) after the watch started, links that must not be
// followed, and stopping. Waits poll with a deadline; a "sentinel" file written last
// proves that everything before it was delivered, because inotify keeps order.
#include "vault/watcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Every batch the handler got, flattened, plus the thread it ran on.
class Recorder {
 public:
  WatchHandler handler() {
    return [this](const WatchResult& result) {
      std::lock_guard lock(mutex_);
      thread_ = std::this_thread::get_id();
      ++batches_;
      if (!result) {
        errors_.push_back(result.error());
        return;
      }
      events_.insert(events_.end(), result->begin(), result->end());
    };
  }

  std::vector<WatchEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  std::thread::id thread() const {
    std::lock_guard lock(mutex_);
    return thread_;
  }

  // Some event that is not an access names `path`.
  bool saw_change(const std::string& path) const {
    for (const auto& e : events())
      if (e.kind != WatchKind::access && std::ranges::find(e.paths, path) != e.paths.end()) return true;
    return false;
  }
  bool saw_any_below(const std::string& folder) const {
    for (const auto& e : events())
      for (const auto& p : e.paths)
        if (p == folder || p.starts_with(folder + "/")) return true;
    return false;
  }
  bool wait_change(const std::string& path) const {
    return eventually([&] { return saw_change(path); });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<WatchEvent> events_;
  std::vector<std::string> errors_;
  int batches_ = 0;
  std::thread::id thread_;
};

class WatcherTest : public ::testing::Test {
 protected:
  void start() {
    auto started = FolderWatcher::start(root.path(), recorder.handler());
    ASSERT_TRUE(started) << started.error();
    watcher = std::move(*started);
  }
  // A file written after everything else; once it is seen, all earlier events are in.
  void sync(const std::string& name = "sentinel") {
    write_file(root / name, "x");
    ASSERT_TRUE(recorder.wait_change(root / name));
  }

  TempDir root;
  Recorder recorder;
  std::unique_ptr<FolderWatcher> watcher;
};

TEST_F(WatcherTest, EditorStyleSaveIsOneRenameFromTheTemporaryFileToTheNote) {
  write_file(root / "Notes/a.md", "old");
  start();
  write_file(root / "Notes/.a.md.swp", "new");
  ASSERT_EQ(std::rename((root / "Notes/.a.md.swp").c_str(), (root / "Notes/a.md").c_str()), 0);
  ASSERT_TRUE(recorder.wait_change(root / "Notes/a.md"));

  // Both ends make one event when one read holds them; the thread may wake between the
  // two, and then each end comes alone.
  auto events = recorder.events();
  auto rename = std::ranges::find_if(events, [&](const WatchEvent& e) {
    return e.kind == WatchKind::rename && std::ranges::find(e.paths, root / "Notes/a.md") != e.paths.end();
  });
  ASSERT_NE(rename, events.end());
  if (rename->paths.size() == 2) {
    EXPECT_THAT(rename->paths, ::testing::ElementsAre(root / "Notes/.a.md.swp", root / "Notes/a.md"));
  } else {
    EXPECT_TRUE(std::ranges::any_of(events, [&](const WatchEvent& e) {
      return e.kind == WatchKind::rename && e.paths == std::vector{root / "Notes/.a.md.swp"};
    }));
  }
  EXPECT_NE(recorder.thread(), std::this_thread::get_id());
}

TEST_F(WatcherTest, KindsOfChanges) {
  write_file(root / "keep.md", "text");
  write_file(root / "gone.md", "text");
  start();

  // Reading alone is access and nothing else.
  EXPECT_EQ(test::read_file(root / "keep.md"), "text");
  ASSERT_TRUE(eventually([&] {
    for (const auto& e : recorder.events())
      if (e.kind == WatchKind::access && e.paths == std::vector{root / "keep.md"}) return true;
    return false;
  }));
  sync();
  for (const auto& e : recorder.events()) {
    if (e.paths == std::vector{root / "keep.md"}) {
      EXPECT_EQ(e.kind, WatchKind::access);
    }
  }

  write_file(root / "new.md", "text");
  ASSERT_TRUE(fs::remove(root / "gone.md"));
  ASSERT_EQ(::chmod((root / "keep.md").c_str(), 0600), 0);
  sync("sentinel2");

  auto has = [&](WatchKind kind, const std::string& path) {
    auto events = recorder.events();
    return std::ranges::any_of(events, [&](const WatchEvent& e) { return e.kind == kind && e.paths == std::vector{path}; });
  };
  EXPECT_TRUE(has(WatchKind::create, root / "new.md"));
  EXPECT_TRUE(has(WatchKind::modify, root / "new.md"));
  EXPECT_TRUE(has(WatchKind::remove, root / "gone.md"));
  EXPECT_TRUE(has(WatchKind::modify, root / "keep.md"));  // metadata
}

TEST_F(WatcherTest, FoldersMadeAfterTheStartAreWatched) {
  start();

  // Made and filled at once: the files may be in place before the new folders' watches.
  fs::create_directories(root / "a/b/c");
  write_file(root / "a/b/c/first.md", "1");
  ASSERT_TRUE(recorder.wait_change(root / "a/b/c/first.md"));

  // Later files in the deepest new folder come through its own watch.
  write_file(root / "a/b/c/second.md", "2");
  EXPECT_TRUE(recorder.wait_change(root / "a/b/c/second.md"));

  // The data folder, created by the first write into it.
  fs::create_directory(root / ".quillnest");
  write_file(root / ".quillnest/settings.json", "{}");
  EXPECT_TRUE(recorder.wait_change(root / ".quillnest/settings.json"));
}

TEST_F(WatcherTest, FoldersMovedInAroundAndOut) {
  TempDir outside;
  write_file(outside / "box/inner/old.md", "old");
  fs::create_directory(root / "kept");
  start();

  // Moved in whole: what it holds is new to the tree and reported, and it is watched.
  fs::rename(outside / "box", root / "box");
  ASSERT_TRUE(recorder.wait_change(root / "box/inner/old.md"));
  write_file(root / "box/inner/later.md", "x");
  ASSERT_TRUE(recorder.wait_change(root / "box/inner/later.md"));

  // Renamed inside the tree: later events carry the new path.
  fs::rename(root / "box", root / "crate");
  write_file(root / "crate/inner/after-rename.md", "x");
  ASSERT_TRUE(recorder.wait_change(root / "crate/inner/after-rename.md"));
  EXPECT_FALSE(recorder.saw_any_below(root / "box/inner/after-rename.md"));

  // Moved out: nothing inside it is reported any more.
  fs::rename(root / "crate", outside / "crate");
  write_file(outside / "crate/inner/outside.md", "x");
  sync();
  for (const auto& e : recorder.events())
    for (const auto& p : e.paths) EXPECT_EQ(p.find("outside.md"), std::string::npos) << p;
  // The folder that stayed is still watched.
  write_file(root / "kept/still.md", "x");
  EXPECT_TRUE(recorder.wait_change(root / "kept/still.md"));
}

TEST_F(WatcherTest, SymbolicLinksToFoldersAreNotFollowed) {
  TempDir outside;
  fs::create_directory(outside / "target");
  fs::create_directory_symlink(outside / "target", root / "early-link");
  start();
  fs::create_directory_symlink(outside / "target", root / "late-link");
  write_file(outside / "target/note.md", "x");
  sync();
  EXPECT_FALSE(recorder.saw_any_below(root / "early-link"));
  EXPECT_FALSE(recorder.saw_any_below(root / "late-link/note.md"));
}

TEST_F(WatcherTest, StartFailsOnARootThatIsNoFolder) {
  write_file(root / "file.md", "x");
  struct Case {
    std::string root;
    std::string error;
  } cases[] = {
      {root / "missing", "No such file or directory (os error 2)"},
      {root / "file.md", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    auto started = FolderWatcher::start(c.root, recorder.handler());
    ASSERT_FALSE(started) << c.root;
    EXPECT_EQ(started.error(), c.error);
  }
}

TEST_F(WatcherTest, DestroyingStopsDelivery) {
  start();
  sync();
  Recorder witness;
  auto second = FolderWatcher::start(root.path(), witness.handler());
  ASSERT_TRUE(second) << second.error();

  watcher.reset();
  int before = recorder.batches();
  write_file(root / "after.md", "x");
  // The kernel hands the change to both watchers at once; once the second has it, the
  // first would have had it too.
  ASSERT_TRUE(witness.wait_change(root / "after.md"));
  EXPECT_EQ(recorder.batches(), before);
  EXPECT_FALSE(recorder.saw_any_below(root / "after.md"));
}

TEST_F(WatcherTest, CanBeDroppedFromInsideItsOwnHandler) {
  std::mutex mutex;
  std::unique_ptr<FolderWatcher> self;
  bool dropped = false;
  std::unique_lock lock(mutex);
  auto started = FolderWatcher::start(root.path(), [&](const WatchResult&) {
    std::lock_guard inner(mutex);
    if (!self) return;
    self.reset();  // must not try to join its own thread
    dropped = true;
  });
  ASSERT_TRUE(started) << started.error();
  self = std::move(*started);
  lock.unlock();
  write_file(root / "trigger.md", "x");
  EXPECT_TRUE(eventually([&] {
    std::lock_guard inner(mutex);
    return dropped;
  }));
}

}  // namespace
}  // namespace qn
