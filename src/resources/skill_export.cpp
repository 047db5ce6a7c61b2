#include "resources/skill_export.h"

#include <exception>
#include <mutex>
#include <sys/stat.h>

#include "core/messages.h"
#include "resources/skill_archive.h"
#include "vault/atomic_write.h"

namespace qn {
namespace {

// Held from before the dialog opens until the save ends. Only tried, never waited for:
// a second request answers at once. A save that failed inside leaves it poisoned.
struct SkillDialogLock {
  std::mutex mutex;
  bool poisoned = false;
};

SkillDialogLock& skill_dialog_lock() {
  static SkillDialogLock lock;
  return lock;
}

class HeldDialogLock {
 public:
  explicit HeldDialogLock(SkillDialogLock& lock) : lock_(lock), exceptions_(std::uncaught_exceptions()) {}
  ~HeldDialogLock() {
    if (std::uncaught_exceptions() > exceptions_) lock_.poisoned = true;
    lock_.mutex.unlock();
  }
  HeldDialogLock(const HeldDialogLock&) = delete;
  HeldDialogLock& operator=(const HeldDialogLock&) = delete;

 private:
  SkillDialogLock& lock_;
  int exceptions_;
};

bool has_zip_extension(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "zip";
}

}  // namespace

Status write_skill_zip(const std::string& path) {
  if (!has_zip_extension(path)) return fail(text(msg::zip_extension_needed));
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return fail(text(msg::skill_name_in_use));
  // Create mode: the file must not exist when it is moved into place.
  if (!write_atomic(path, skill_archive(), std::string())) return fail(text(msg::skill_not_saved));
  return {};
}

Result<bool> save_skill_with_dialog(Shell& shell) {
  SkillDialogLock& lock = skill_dialog_lock();
  if (!lock.mutex.try_lock()) return fail(text(msg::close_previous_dialog));
  HeldDialogLock held(lock);
  if (lock.poisoned) return fail(text(msg::close_previous_dialog));
  if (!shell.has_main_window()) return fail(text(msg::window_unavailable));
  auto chosen = shell.save_file_dialog(text(msg::save_skill_title), "quillnest-notes.zip", "ZIP", "zip");
  if (!chosen) return fail(text(msg::choose_local_location));
  if (!*chosen) return false;
  if (auto written = write_skill_zip(**chosen); !written) return fail(std::move(written.error()));
  return true;
}

}  // namespace qn
