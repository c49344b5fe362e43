#pragma once
// A file whose content reaches its real name whole or not at all: written
// under a hidden temporary name beside the real one and renamed onto it
// once complete. A failure, a crash or a signal leaves the real name as it
// was; only SIGKILL, which nothing can act on, leaves the temporary file.
// A new file (open_new) is held unnamed where the file system can, and
// takes its name only while the name is free, so it never replaces one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/errore.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"

namespace pelvaro {

// How temporary files begin: hidden, and named after the program.
inline constexpr const char* kTemporaryPrefix = ".pelvaro-";

// The most that may go straight to a name that does not exist yet: written
// into an unnamed file and linked to the name when complete, so it needs no
// temporary name and no rename.
inline constexpr std::size_t kStraightLimit = 4096;

class AtomicFile {
 public:
  // How a new file is held until it gets its name: unnamed where the file
  // system can, else under a temporary name. Tests pick the second.
  enum class Holding { unnamed_if_possible, temporary_name };

  explicit AtomicFile(FileSystem& fs = real_file_system()) : fs_(&fs) {}
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { discard(); }

  // Begins a file for `path`, with the permissions given (or the usual
  // ones, less the umask): its temporary file is created in the directory
  // of `path` now. With `straight_when_small` it is created only once the
  // content outgrows memory, and a content of at most kStraightLimit bytes
  // goes at the commit, whole, straight to `path` if that name is free (an
  // unnamed file linked to it), or in one write into `emptied`, the empty
  // file that `path` leads to.
  Errore open(const std::string& path, std::optional<unsigned> permissions = std::nullopt,
              bool straight_when_small = false, FileDescriptor emptied = {});
  // Begins a new file for `path`: at the commit it takes the name only if
  // no file has it (EEXIST otherwise), and with `sync` its directory is on
  // the disk too before the commit returns, so that a crash leaves either
  // no file under the name or the whole file.
  Errore open_new(const std::string& path, Holding holding = Holding::unnamed_if_possible);
  // Begins a file whose content goes nowhere (the code asked for on the
  // null device): written and committed like any other, nothing kept.
  void open_discarding();
  bool is_open() const { return open_; }

  // The permissions the file will have, from now on.
  Errore set_permissions(unsigned permissions);

  // Begins a file for `path` that is ready already: `unnamed` (an unnamed
  // file, made in the directory of `path`) holds `content` and takes the
  // name now, if no file has it; else the error (EEXIST when the name is
  // taken), and nothing has changed. A commit of exactly that content has
  // nothing left to do; anything else written, or a discard, takes the name
  // away again (while it still leads to this file), and the file goes on as
  // one begun with open(path, nullopt, true).
  Errore open_ready(const std::string& path, FileDescriptor unnamed, const std::vector<std::uint8_t>& content);
  // After a commit that found its content ready, the file's descriptor, for
  // the caller to close where it costs nothing (else the next open does).
  FileDescriptor take_spent() { return std::move(spent_); }

  // Buffered; the first error is kept, and commit() reports it.
  void write(const void* data, std::size_t n);
  // The file that writes of `more` bytes would create is created now, on
  // this thread (SIZE_MAX: as many as may come). Writes made afterwards on
  // another thread then name nothing: a terminating signal is taken on the
  // main thread, whose handler must know every name it has to remove.
  Errore prepare_for(std::size_t more);
  Errore error() const { return error_; }

  // Writes out what is pending (waiting for the device when `sync`) and
  // renames the file onto its real name, or for a new file links it there
  // and syncs the directory when `sync`. On any error the temporary file is
  // removed and the real name left as it was.
  Errore commit(bool sync);

  // Forgets what was written and removes the temporary file, if there is
  // one; the real name is left as it was.
  void discard();

  // Empty while there is none (a new file held unnamed has none).
  const std::string& temporary_path() const { return temporary_; }

 private:
  Errore create_temporary();
  Errore write_straight();
  Errore write_into_emptied();
  Errore give_new_name();
  Errore link_unnamed(int fd);
  void withdraw_ready();
  Errore commit_new(bool sync);
  void flush();
  std::string new_name(const std::string& dir);

  FileSystem* fs_;
  bool open_ = false;
  bool straight_ = false;
  bool sink_ = false;  // open_discarding: nothing is kept
  bool new_ = false;  // never over a file that exists
  std::optional<unsigned> permissions_;
  FileDescriptor fd_;
  FileDescriptor emptied_;
  bool ready_ = false;  // named by open_ready, holding ready_content_
  FileDescriptor spent_;
  std::vector<std::uint8_t> ready_content_;
  bool empty_path_refused_ = false;  // linkat with AT_EMPTY_PATH asks for a privilege we lack
  Errore error_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;  // bytes in the temporary file
  std::uint64_t started_ = 0;  // of which the disk was asked to take so far
  std::string path_;
  std::string temporary_;
  std::string suffix_;  // kept from file to file while no other process takes it
  std::optional<std::minstd_rand> random_;
};

}  // namespace pelvaro
