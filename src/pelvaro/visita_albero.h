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
#include "platform/file_system.h"
#include "platform/tree_root.h"

namespace pelvaro {

enum class Genere { assente, file, cartella, collegamento, altro };

// What one tree holds under a relative path.
struct LatoVoce {
  Genere genere = Genere::assente;
  std::uint64_t grandezza = 0;  // a file's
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

 private:
  struct Livello {
    std::string relativo;  // "" for the roots
    std::vector<std::string> nomi1;
    std::vector<std::string> nomi2;
    std::size_t i = 0;
    std::size_t j = 0;
  };
  LatoVoce guarda(const std::string& percorso);
  // A directory of both trees: listed, to be walked next; false (and the
  // error on the side that failed) when either cannot be listed.
  bool apri(const std::string& relativo, VoceAlbero& voce);

  std::string radice1_;
  std::string radice2_;
  ConfinedFileSystem file_system_;  // the file system handed in, within the two roots
  std::vector<Livello> pila_;
  std::optional<Livello> prossimo_;  // listed, entered at the next call
  VoceAlbero radici_;
};

}  // namespace pelvaro
