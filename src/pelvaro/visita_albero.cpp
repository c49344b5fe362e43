/*
 * Walks two directory trees in step and hands out one entry at a time, with what each tree holds
 * under that relative path. A stack of levels carries the position: each level keeps both sorted
 * listings and an index into each, which the merge advances. A directory found on both sides is
 * listed before its entry is returned, but parked in `prossimo_` and pushed only at the next call.
 * Failures travel inside the entries as errors on a side, so the walk goes on past them.
 */
#include "pelvaro/visita_albero.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace pelvaro {
namespace {

std::string unisci(const std::string& radice, const std::string& relativo) {
  if (relativo.empty()) return radice;
  if (!radice.empty() && radice.back() == '/') return radice + relativo;
  return radice + "/" + relativo;
}

// Sorted by the bytes, whatever the locale.
void ordina(std::vector<std::string>& nomi) {
  std::sort(nomi.begin(), nomi.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
}

// Must order names exactly as `ordina` does, or the merge would miss equal names. Bytes compare as
// unsigned, so 0xC3 comes after 'z' even where char is signed.
bool prima(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

VisitaAlbero::VisitaAlbero(FileSystem& file_system, std::string radice1, std::string radice2)
    : radici_nomi_{std::move(radice1), std::move(radice2)},
      file_system_(file_system, {radici_nomi_[0], radici_nomi_[1]}) {
  // No lookup fills in the roots, so their kind is set here. If `apri` fails, `prossimo_` stays
  // empty and the first `prossima` returns nothing; the reason is in `radici_`.
  radici_.primo.genere = radici_.secondo.genere = Genere::cartella;
  apri(nullptr, "", "", radici_);
}

std::string VisitaAlbero::percorso1(const std::string& relativo) const { return unisci(radici_nomi_[0], relativo); }
std::string VisitaAlbero::percorso2(const std::string& relativo) const { return unisci(radici_nomi_[1], relativo); }

// For "a/b/c" the parent is "a/b" and the name "c". Without a slash, `barra + 1` wraps from npos
// to 0 and the whole path is the name. A common directory just returned is still opened from its
// parent, because its own level is not on the stack yet.
int VisitaAlbero::apri_voce(int lato, const std::string& percorso, int flags) const {
  const std::size_t barra = percorso.rfind('/');
  const std::string sopra = barra == std::string::npos ? std::string() : percorso.substr(0, barra);
  if (!pila_.empty() && pila_.back().relativo == sopra && pila_.back().cartelle[lato].valid()) {
    return file_system_.openat(pila_.back().cartelle[lato].get(), percorso.substr(barra + 1), flags | O_NOFOLLOW);
  }
  return file_system_.open(lato == 0 ? percorso1(percorso) : percorso2(percorso), flags | O_NOFOLLOW);
}

LatoVoce VisitaAlbero::guarda(int cartella, const std::string& nome, const Errore& perche) {
  LatoVoce lato;
  struct stat st {};
  // A negative `cartella` skips the system call, so errno says nothing about it and `perche` is
  // reported instead.
  if (cartella < 0 || file_system_.fstatat(cartella, nome, st, AT_SYMLINK_NOFOLLOW) != 0) {
    lato.genere = Genere::altro;
    lato.errore = cartella < 0 ? perche : Errore::di_sistema(errno);
    return lato;
  }
  lato.modo = static_cast<std::uint32_t>(st.st_mode & 07777);
  if (S_ISREG(st.st_mode)) {
    lato.genere = Genere::file;
    lato.grandezza = static_cast<std::uint64_t>(st.st_size);
    lato.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    lato.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    lato.dispositivo = static_cast<std::uint64_t>(st.st_dev);
    lato.inode = static_cast<std::uint64_t>(st.st_ino);
  } else if (S_ISDIR(st.st_mode)) {
    lato.genere = Genere::cartella;
  } else if (S_ISLNK(st.st_mode)) {
    lato.genere = Genere::collegamento;
    // A link whose text cannot be read remains a link, with the error beside it.
    if (std::optional<std::string> testo = file_system_.readlinkat(cartella, nome)) {
      lato.bersaglio = std::move(*testo);
    } else {
      lato.errore = Errore::di_sistema(errno);
    }
  } else {
    lato.genere = Genere::altro;
  }
  return lato;
}

int VisitaAlbero::cartella(Livello& livello, int lato) {
  FileDescriptor& fd = livello.cartelle[lato];
  // A failed reopening is remembered in `riaperta` and not tried again for the level's remaining
  // names. O_PATH is enough because the names are already listed and the descriptor only serves as
  // a base for lookups.
  if (!fd.valid() && !livello.riaperta[lato]) {
    const std::string percorso = lato == 0 ? percorso1(livello.relativo) : percorso2(livello.relativo);
    fd = FileDescriptor(file_system_.open(percorso, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) livello.riaperta[lato] = Errore::di_sistema(errno);
  }
  return fd.get();
}

bool VisitaAlbero::apri(Livello* sopra, const std::string& relativo, const std::string& nome, VoceAlbero& voce) {
  Livello livello;
  livello.relativo = relativo;
  for (int k = 0; k < 2; ++k) {
    LatoVoce& lato = k == 0 ? voce.primo : voce.secondo;
    if (sopra == nullptr) {
      // The root as named, opened once: what is below it is reached from it.
      const int radice = file_system_.root(radici_nomi_[k])->descriptor();
      livello.cartelle[k] =
          FileDescriptor(radice < 0 ? -1 : file_system_.openat(radice, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
      const int su = cartella(*sopra, k);
      livello.cartelle[k] =
          FileDescriptor(file_system_.openat(su, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // O_DIRECTORY says ENOTDIR for a link: said as the link it is.
      struct stat st {};
      // `guarda` saw a directory here, so a link means the name was replaced in between.
      if (!livello.cartelle[k].valid() && errno == ENOTDIR &&
          file_system_.fstatat(su, nome, st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
      }
    }
    if (!livello.cartelle[k].valid()) {
      lato.errore = Errore::di_sistema(errno);
      continue;
    }
    std::optional<std::vector<std::string>> nomi = file_system_.list_at(livello.cartelle[k].get());
    if (!nomi) {
      lato.errore = Errore::di_sistema(errno);
      continue;
    }
    livello.nomi[k] = std::move(*nomi);
    ordina(livello.nomi[k]);
  }
  // Both sides are tried before this test, so each can record its own error. A level listed on one
  // side only is dropped.
  if (voce.primo.errore || voce.secondo.errore) return false;
  prossimo_ = std::move(livello);
  return true;
}

std::optional<VoceAlbero> VisitaAlbero::prossima() {
  if (prossimo_) {
    // Only the deepest level holds its directories open.
    if (!pila_.empty()) {
      // This keeps the number of open descriptors from growing with depth; `cartella` reopens a
      // side when the walk returns to it.
      for (FileDescriptor& fd : pila_.back().cartelle) fd.reset();
    }
    pila_.push_back(std::move(*prossimo_));
    prossimo_.reset();
  }
  while (!pila_.empty()) {
    Livello& l = pila_.back();
    const std::vector<std::string>& nomi1 = l.nomi[0];
    const std::vector<std::string>& nomi2 = l.nomi[1];
    const bool c1 = l.i < nomi1.size();
    const bool c2 = l.j < nomi2.size();
    // The level above resumes at its saved indexes.
    if (!c1 && !c2) {
      pila_.pop_back();
      continue;
    }
    VoceAlbero voce;
    std::string nome;
    bool nel_primo = false;
    bool nel_secondo = false;
    // With {a, c} and {b, c}: "a" comes from the first side alone, then "b" from the second alone,
    // then "c" from both, advancing both indexes.
    if (c1 && (!c2 || !prima(nomi2[l.j], nomi1[l.i]))) {
      nome = std::move(l.nomi[0][l.i++]);
      nel_primo = true;
      if (c2 && nomi2[l.j] == nome) {
        ++l.j;
        nel_secondo = true;
      }
    } else {
      nome = std::move(l.nomi[1][l.j++]);
      nel_secondo = true;
    }
    voce.percorso = l.relativo.empty() ? nome : l.relativo + "/" + nome;
    // `riaperta` is passed by reference, so `guarda` sees an error that `cartella` sets in this
    // same call. A side without the name stays `assente`.
    if (nel_primo) voce.primo = guarda(cartella(l, 0), nome, l.riaperta[0]);
    if (nel_secondo) voce.secondo = guarda(cartella(l, 1), nome, l.riaperta[1]);
    if (voce.primo.genere == Genere::cartella && voce.secondo.genere == Genere::cartella && !voce.primo.errore &&
        !voce.secondo.errore) {
      apri(&l, voce.percorso, nome, voce);  // `l` may move once the next level is pushed: not used after this
    }
    return voce;
  }
  return std::nullopt;
}

}  // namespace pelvaro
