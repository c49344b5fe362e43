#pragma once
// The walk of two trees side by side: directory by directory, each one's
// names sorted by their bytes and the two listings merged, so that what is
// held at once is one listing per level of the directory being walked, never
// the whole tree. No symbolic link is followed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/errore.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"
#include "platform/tree_root.h"

namespace pelvaro {

enum class Genere { assente, file, cartella, collegamento, altro };

// What one tree holds under a relative path.
struct LatoVoce {
  Genere genere = Genere::assente;
  std::uint64_t grandezza = 0;  // a file's
  std::uint32_t modo = 0;       // the permission bits (st_mode & 07777)
  // A file's as the walk saw it: a comparison that ends with other ones
  // saw bytes of another file, or bytes changed while they were read.
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t dispositivo = 0;
  std::uint64_t inode = 0;
  std::string bersaglio;        // a link's text
  Errore errore;                // it could not be looked at (or, a directory, listed)
};

struct VoceAlbero {
  std::string percorso;  // from the roots, '/' between names
  LatoVoce primo;
  LatoVoce secondo;
};

class VisitaAlbero {
 public:
  // The roots are directories (the caller has looked).
  VisitaAlbero(FileSystem& file_system, std::string radice1, std::string radice2);

  // The next entry of either tree, in order: within a directory by the
  // bytes of the names, and a directory both trees hold followed at once by
  // what it holds (depth first). An entry only in one tree is not entered.
  // Nothing once both trees are walked.
  std::optional<VoceAlbero> prossima();

  // The roots as listed at the start: an error on a side that could not be.
  const VoceAlbero& radici() const { return radici_; }

  // Where a relative path is in each tree.
  std::string percorso1(const std::string& relativo) const;
  std::string percorso2(const std::string& relativo) const;

  // The entry the walk gave last, on one side (0 the first tree), opened
  // with `flags` and O_NOFOLLOW from the directory the walk holds, else from
  // its root one name at a time: a descriptor, or -1 with errno set. It
  // changes nothing of the walk.
  int apri_voce(int lato, const std::string& percorso, int flags) const;

 private:
  // One directory of both trees being walked: its names, sorted, and the
  // two directories as they were listed, held while this is the deepest
  // level and opened again from the roots when the walk comes back to it.
  struct Livello {
    std::string relativo;  // "" for the roots
    std::vector<std::string> nomi[2];
    FileDescriptor cartelle[2];
    Errore riaperta[2];  // why a side could not be opened again
    std::size_t i = 0;
    std::size_t j = 0;
  };
  // What `nome` is in the directory `cartella` (-1: that side's directory
  // could not be opened again, for `perche`).
  LatoVoce guarda(int cartella, const std::string& nome, const Errore& perche);
  // The directory of one side of a level, opened again from its root if
  // the walk went deeper meanwhile; -1 once that failed.
  int cartella(Livello& livello, int lato);
  // A directory of both trees (the roots when `sopra` is null), each opened
  // from its side's directory above and listed, to be walked next; false
  // (and the error on the side that failed) when either cannot be.
  bool apri(Livello* sopra, const std::string& relativo, const std::string& nome, VoceAlbero& voce);

  std::string radici_nomi_[2];
  // The file system handed in, within the two roots; opening an entry
  // (apri_voce) leaves the walk as it is.
  mutable ConfinedFileSystem file_system_;
  std::vector<Livello> pila_;
  std::optional<Livello> prossimo_;  // listed, entered at the next call
  VoceAlbero radici_;
};

}  // namespace pelvaro
