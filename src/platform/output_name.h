#pragma once
// The name a file is about to be written under, made ready for it without
// ever emptying, or waiting on, something that must not take the file.

#include <functional>
#include <optional>
#include <string>

#include "platform/errore.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace pelvaro {

struct OutputName {
  Errore errore;             // nothing: the name can take the file
  bool forbidden = false;    // it leads to a file the caller forbade, left untouched
  bool existed = false;      // it led to an ordinary file, which is now empty
  unsigned permissions = 0;  // that file's permissions, for the file that replaces it
  // The file itself, links followed, where the name led to one (or one was
  // created): the place to rename the finished file onto, so that a link
  // keeps leading to the code. Empty otherwise.
  std::string resolved;
  FileDescriptor fd;  // that file, open for writing, when there is one
};

// Anything but an ordinary file (or nothing) is refused before it is opened,
// so a FIFO or a device never blocks nor changes (Causa::non_ordinario, or
// EISDIR); so is a planted link (Causa::collegamento_altrui), and in a
// shared directory a name that was no link is opened without following one
// that took its place meanwhile. A name that leads, after links, to a file for which `forbidden`
// holds is left as it is; the decision is made on the file actually opened,
// before anything is emptied. Any other existing file is emptied; a missing
// one is created empty when `create`, else left missing. The file the name
// then leads to is left open in `fd`.
OutputName prepare_output_name(const std::string& path, bool create,
                               const std::function<bool(const FileIdentity&)>& forbidden,
                               FileSystem& fs = real_file_system());

// The same look at `path` for a file that will replace it whole later
// (through a temporary file and a rename): nothing is created, and an
// existing file is opened for writing only to learn that it can be, never
// emptied; `fd` stays empty.
OutputName look_at_output_name(const std::string& path, const std::function<bool(const FileIdentity&)>& forbidden,
                               FileSystem& fs = real_file_system());

// Whether `path` is a symbolic link (or leads through one) that someone
// else planted in a shared directory: one whose sticky bit lets everybody
// add names to it (writable by its group or by all), the link owned neither
// by this user nor by the directory's owner. No file is written through it.
bool planted_link(const std::string& path, FileSystem& fs = real_file_system());

// The file `path` leads to, links followed, if there is one: where a file
// written for `path` goes.
std::optional<std::string> output_place(const std::string& path, FileSystem& fs = real_file_system());

}  // namespace pelvaro
