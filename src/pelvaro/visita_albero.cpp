#include "pelvaro/visita_albero.h"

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

bool prima(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

VisitaAlbero::VisitaAlbero(FileSystem& file_system, std::string radice1, std::string radice2)
    : radice1_(std::move(radice1)), radice2_(std::move(radice2)), file_system_(file_system, {radice1_, radice2_}) {
  radici_.primo.genere = radici_.secondo.genere = Genere::cartella;
  apri("", radici_);
}

std::string VisitaAlbero::percorso1(const std::string& relativo) const { return unisci(radice1_, relativo); }
std::string VisitaAlbero::percorso2(const std::string& relativo) const { return unisci(radice2_, relativo); }

LatoVoce VisitaAlbero::guarda(const std::string& percorso) {
  LatoVoce lato;
  struct stat st {};
  if (file_system_.lstat(percorso, st) != 0) {
    lato.genere = Genere::altro;
    lato.errore = Errore::di_sistema(errno);
    return lato;
  }
  if (S_ISREG(st.st_mode)) {
    lato.genere = Genere::file;
    lato.grandezza = static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    lato.genere = Genere::cartella;
  } else if (S_ISLNK(st.st_mode)) {
    lato.genere = Genere::collegamento;
    if (std::optional<std::string> testo = file_system_.readlink(percorso)) {
      lato.bersaglio = std::move(*testo);
    } else {
      lato.errore = Errore::di_sistema(errno);
    }
  } else {
    lato.genere = Genere::altro;
  }
  return lato;
}

bool VisitaAlbero::apri(const std::string& relativo, VoceAlbero& voce) {
  Livello livello;
  livello.relativo = relativo;
  std::optional<std::vector<std::string>> nomi1 = file_system_.list(percorso1(relativo));
  if (!nomi1) voce.primo.errore = Errore::di_sistema(errno);
  std::optional<std::vector<std::string>> nomi2 = file_system_.list(percorso2(relativo));
  if (!nomi2) voce.secondo.errore = Errore::di_sistema(errno);
  if (!nomi1 || !nomi2) return false;
  livello.nomi1 = std::move(*nomi1);
  livello.nomi2 = std::move(*nomi2);
  ordina(livello.nomi1);
  ordina(livello.nomi2);
  prossimo_ = std::move(livello);
  return true;
}

std::optional<VoceAlbero> VisitaAlbero::prossima() {
  if (prossimo_) {
    pila_.push_back(std::move(*prossimo_));
    prossimo_.reset();
  }
  while (!pila_.empty()) {
    Livello& l = pila_.back();
    const bool c1 = l.i < l.nomi1.size();
    const bool c2 = l.j < l.nomi2.size();
    if (!c1 && !c2) {
      pila_.pop_back();
      continue;
    }
    VoceAlbero voce;
    std::string nome;
    bool nel_primo = false;
    bool nel_secondo = false;
    if (c1 && (!c2 || !prima(l.nomi2[l.j], l.nomi1[l.i]))) {
      nome = std::move(l.nomi1[l.i++]);
      nel_primo = true;
      if (c2 && l.nomi2[l.j] == nome) {
        ++l.j;
        nel_secondo = true;
      }
    } else {
      nome = std::move(l.nomi2[l.j++]);
      nel_secondo = true;
    }
    voce.percorso = l.relativo.empty() ? nome : l.relativo + "/" + nome;
    if (nel_primo) voce.primo = guarda(percorso1(voce.percorso));
    if (nel_secondo) voce.secondo = guarda(percorso2(voce.percorso));
    if (voce.primo.genere == Genere::cartella && voce.secondo.genere == Genere::cartella && !voce.primo.errore &&
        !voce.secondo.errore) {
      apri(voce.percorso, voce);  // `l` may move once the next level is pushed: not used after this
    }
    return voce;
  }
  return std::nullopt;
}

}  // namespace pelvaro
