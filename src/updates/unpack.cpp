/*
 * Unpacks a gzip-compressed tar held in memory to disk, one entry at a time. libarchive pulls tar
 * bytes through read_source from GzipSource, which inflates them piece by piece; each header is
 * checked and rewritten before the disk writer sees it, and copy_data then moves the file's blocks
 * across. Separate limits bound the inflated stream, the entry count and the declared sizes. The
 * first fault ends the run, and entries already written stay in the folder.
 */
#include "updates/unpack.h"

#include <archive.h>
#include <cerrno>
#include <archive_entry.h>
#include <memory>
#include <vector>
#include <zlib.h>

#include "core/text_lines.h"

namespace qn {
namespace {

constexpr std::size_t input_chunk = 32 * 1024;
constexpr std::size_t output_chunk = 256 * 1024;

// The gzip decoder that feeds the tar reader; its output ends at the limit.
struct GzipSource {
  std::string_view input;
  std::uint64_t limit;
  std::uint64_t produced = 0;
  std::size_t consumed = 0;
  z_stream stream{};
  bool ready = false;
  bool ended = false;
  std::vector<unsigned char> out = std::vector<unsigned char>(output_chunk);

  GzipSource(std::string_view bytes, std::uint64_t max) : input(bytes), limit(max) {
    // 15 is the largest window, and adding 16 makes zlib accept the gzip wrapper alone.
    ready = inflateInit2(&stream, 15 + 16) == Z_OK;
  }
  ~GzipSource() {
    if (ready) inflateEnd(&stream);
  }

  // The next piece of the tar stream: its size, 0 at the end, -1 on a fault.
  la_ssize_t next(const void** buffer) {
    if (!ready) return -1;
    // Reaching the limit looks like the end of input to the tar reader, which then has to cope
    // with whatever was cut off.
    if (ended || produced >= limit) return 0;
    // With a limit of 300,000 the first piece may hold 262,144 bytes and the second only the
    // remaining 37,856.
    std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), limit - produced));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(room);
    // Goes on until at least one byte comes out, because inflate may use up input, such as the
    // gzip header, without output, and a size of 0 would be taken for the end.
    while (stream.avail_out == room) {
      if (stream.avail_in == 0) {
        if (consumed == input.size()) return -1;  // the gzip stream is cut short
        std::size_t n = std::min(input_chunk, input.size() - consumed);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + consumed));
        stream.avail_in = static_cast<uInt>(n);
        consumed += n;
      }
      int z = inflate(&stream, Z_NO_FLUSH);
      if (z == Z_STREAM_END) {
        ended = true;
        break;
      }
      // Z_BUF_ERROR only means that no progress was possible for now; the next round supplies more
      // input.
      if (z != Z_OK && z != Z_BUF_ERROR) return -1;
    }
    std::size_t n = room - stream.avail_out;
    produced += n;
    *buffer = out.data();
    return static_cast<la_ssize_t>(n);
  }
};

la_ssize_t read_source(struct archive* a, void* user, const void** buffer) {
  la_ssize_t n = static_cast<GzipSource*>(user)->next(buffer);
  if (n < 0) archive_set_error(a, EINVAL, "invalid gzip data");
  return n;
}

struct ReadFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(struct archive* a) const { archive_write_free(a); }
};

// Relative, first component Quillnest.app, nothing but plain names.
bool is_bundle_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  auto parts = path_components(path);
  if (parts.empty() || parts.front() != "Quillnest.app") return false;
  for (auto part : parts)
    if (part == "." || part == "..") return false;
  return true;
}

bool copy_data(struct archive* in, struct archive* out) {
  for (;;) {
    const void* block;
    std::size_t size;
    la_int64_t offset;
    int r = archive_read_data_block(in, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return true;
    if (r != ARCHIVE_OK) return false;
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) return false;
  }
}

}  // namespace

Result<std::string> unpack_package(std::string_view package, const std::string& folder, const UnpackLimits& limits) {
  // Declared before the reader, which keeps a pointer to it, so that it is destroyed after the
  // reader.
  GzipSource source(package, limits.decompressed);
  std::unique_ptr<struct archive, ReadFree> in(archive_read_new());
  std::unique_ptr<struct archive, WriteFree> out(archive_write_disk_new());
  if (!in || !out) return fail("package");
  // No decompression filter is enabled in libarchive: GzipSource does that work, so its limit
  // counts every tar byte.
  archive_read_support_format_tar(in.get());
  // Ownership and extended attributes are not restored; modes lose set-ID and sticky bits.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open(in.get(), &source, nullptr, read_source, nullptr) != ARCHIVE_OK) return fail("package");

  std::uint64_t budget = limits.total_size;
  for (std::uint64_t index = 0;; ++index) {
    archive_entry* entry;
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    // Numbering starts at 0, so with last_entry at 20,000 the 20,001st entry still passes and the
    // next one fails.
    if (r != ARCHIVE_OK || index > limits.last_entry) return fail("package");
    auto type = archive_entry_filetype(entry);
    // The type alone is not enough, since a hard link in a tar can be reported as a regular file.
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
      return fail("package");
    const char* name = archive_entry_pathname(entry);
    if (!name || !is_bundle_path(name)) return fail("package");
    la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    // Comparing with what is left avoids a sum that could overflow: after a 200,000,000-byte
    // entry, 68,435,456 of the default 268,435,456 remain.
    if (size < 0 || static_cast<std::uint64_t>(size) > budget) return fail("package");
    budget -= static_cast<std::uint64_t>(size);
    // `name` points into the entry, so the joined path is built in full before the entry takes it,
    // and `name` must not be used afterwards.
    archive_entry_set_pathname(entry, (folder + "/" + name).c_str());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return fail("package");
    if (type == AE_IFREG && !copy_data(in.get(), out.get())) return fail("package");
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return fail("package");
  }
  // Folders get their modes and times now that nothing more is written into them.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return fail("package");
  return folder + "/Quillnest.app";
}

}  // namespace qn
