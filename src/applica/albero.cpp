#include "applica/albero.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "applica/applica.h"
#include "applica/messaggi.h"
#include "code/lettore_codice.h"
#include "code/riga_albero.h"
#include "platform/atomic_file.h"
#include "platform/esito.h"
#include "platform/file_descriptor.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/lingua.h"
#include "platform/name_glyphs.h"
#include "platform/tree_root.h"

namespace pelvaro {
namespace {

constexpr const char* kElenco = kNomeElenco;
// An empty file that marks a directory as an undo tree: its list may end in
// a line cut short by a stop, which the list of a code directory may not.
constexpr const char* kMarcaAnnullo = "ELENCO.annullamento";  // ELENCO...: a name no path of a tree maps to
// The list is read in pieces of this size.
constexpr std::size_t kPezzoElenco = 64 * 1024;

struct Voce {
  std::string percorso;
  std::uint64_t record = 0;
  FileIdentity identita;  // the target file as its check saw it
};

// A line that makes the tree (crea, togli, lunghezza, modo), as checked.
struct Passo {
  RigaAlbero riga;
  bool fatto = false;  // the tree has it done already (an apply stopped half way)
  bool sopra = false;  // crea: the entry is there already, made by an apply stopped half way
  std::optional<FileIdentity> identita;  // a file's, as its check saw it
};

TipoVoce tipo_di(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return TipoVoce::file;
  if (S_ISDIR(st.st_mode)) return TipoVoce::directory;
  if (S_ISLNK(st.st_mode)) return TipoVoce::collegamento;
  return TipoVoce::altro;
}

std::string tipo_detto(TipoVoce t) {
  switch (t) {
    case TipoVoce::file: return "un file";
    case TipoVoce::directory: return "una directory";
    case TipoVoce::collegamento: return "un collegamento simbolico";
    case TipoVoce::altro: return "un file speciale";
    case TipoVoce::ignoto: break;
  }
  return "una voce";
}

std::string modo_detto(std::uint64_t m) {
  char testo[8];
  std::snprintf(testo, sizeof testo, "%04o", static_cast<unsigned>(m));
  return testo;
}

// The key of an entry in an undo list: its kind and path.
std::string chiave(Scarto scarto, const std::string& percorso) {
  return std::to_string(static_cast<int>(scarto)) + " " + percorso;
}

// The line that undoes a step: what it makes taken away, what it takes
// away made (its content saved by the caller), a length or a mode back.
Scarto inverso(Scarto s) {
  if (s == Scarto::crea) return Scarto::togli;
  if (s == Scarto::togli) return Scarto::crea;
  return s;
}

// Where a content the list names is, from the top of its directory.
std::string percorso_contenuto(const std::string& percorso) {
  return std::string(kNomeContenuti) + "/" + percorso_codice(percorso);
}

// A path refused for a symbolic link on its way names the link itself.
constexpr const char* kCollegamento = "\x8A un collegamento simbolico: non lo seguo; niente \x8A stato cambiato";

// The trees every path of the run is reached from.
std::vector<std::string> radici(const Comando& comando) {
  std::vector<std::string> r = {comando.bersaglio, comando.codice};
  if (!comando.annulla.empty()) r.push_back(comando.annulla);
  return r;
}

std::string unisci(const std::string& radice, const std::string& relativo) {
  if (!radice.empty() && radice.back() == '/') return radice + relativo;
  return radice + "/" + relativo;
}

// A path of the list that stays inside the tree: no empty name, no "." or
// "..", not from the root.
bool percorso_dentro(const std::string& percorso) {
  // Checks the path one component at a time. "a/../b" fails at its second component, and "a//b" or
  // "a/" fails on an empty one. The same path is later joined to the tree, the code directory and
  // the undo directory, so it must not climb out of them.
  if (percorso.empty() || percorso.front() == '/') return false;
  std::size_t da = 0;
  for (;;) {
    const std::size_t barra = percorso.find('/', da);
    const std::string nome = percorso.substr(da, barra == std::string::npos ? std::string::npos : barra - da);
    if (nome.empty() || nome == "." || nome == "..") return false;
    if (barra == std::string::npos) return true;
    da = barra + 1;
  }
}

class ApplicaAlbero {
 public:
  ApplicaAlbero(const Comando& comando, FileSystem& file_system)
      : comando_(comando), fs_(file_system, radici(comando)), verifica_(comando.azione == Azione::verifica),
        guaio_(stato_uscita::guaio(verifica_)) {}

  int esegui() {
    if (const Esito e = leggi_elenco(); !e.continua()) return e.stato();
    // A check, an undo tree, or an apply going on with one, may find steps
    // done: a check says which are still to do.
    struct stat st {};
    indulgente_ = verifica_ || (fs_.lstat(unisci(comando_.codice, kMarcaAnnullo), st) == 0 && S_ISREG(st.st_mode)) ||
                  (!comando_.annulla.empty() && fs_.lstat(unisci(comando_.annulla, kMarcaAnnullo), st) == 0 &&
                   S_ISREG(st.st_mode));
    if (const Esito e = controlla(); !e.continua()) return e.stato();
    if (verifica_) return verifica();
    if (const Esito e = prepara_annullo(); !e.continua()) return e.stato();
    return applica_tutti();
  }

 private:
  // Why a path of one of the trees could not be used; a symbolic link on
  // its way is named itself.
  void segnala_percorso(const std::string& nome, const Errore& e) {
    if (e == Errore::di_sistema(ELOOP)) {
      if (const std::optional<std::string> link = fs_.link_on(nome)) {
        segnala(*link, kCollegamento);
        return;
      }
    }
    segnala(nome, motivo(e));
  }

  Esito leggi_elenco() {
    const std::string nome = unisci(comando_.codice, kElenco);
    OpenedFile file = open_regular(nome, false, fs_);
    if (file.errore) {
      segnala_percorso(nome, file.errore);
      return Esito::fine(guaio_);
    }
    std::string resto;
    std::vector<char> pezzo(kPezzoElenco);
    std::uint64_t offset = 0;
    std::uint64_t numero = 0;
    bool finito = false;
    while (!finito) {
      const long long n = read_all_at(fs_, file.fd.get(), pezzo.data(), pezzo.size(), offset);
      if (n < 0) {
        segnala(nome, motivo(Errore::di_sistema(errno)));
        return Esito::fine(guaio_);
      }
      offset += static_cast<std::uint64_t>(n);
      finito = n == 0;
      resto.append(pezzo.data(), static_cast<std::size_t>(n));
      std::size_t da = 0;
      for (std::size_t a; (a = resto.find('\n', da)) != std::string::npos; da = a + 1) {
        ++numero;
        const std::optional<RigaAlbero> riga = leggi_riga_albero(std::string_view(resto).substr(da, a - da));
        if (!riga || !percorso_dentro(riga->percorso)) {
          segnala(nome, "la riga " + std::to_string(numero) + " non \x8A una riga dell'elenco di un albero");
          return Esito::fine(guaio_);
        }
        if (riga->scarto == Scarto::diverso) {
          voci_.push_back(Voce{riga->percorso, riga->primo, {}});
        } else if (di_correzione(riga->scarto)) {
          corretti_.insert(riga->percorso);
          Passo passo;
          passo.riga = *riga;
          passi_.push_back(std::move(passo));
        } else {
          altre_percorsi_.push_back(riga->percorso);
        }
      }
      resto.erase(0, da);
    }
    for (const std::string& percorso : altre_percorsi_) {
      if (corretti_.count(percorso) == 0) ++altre_;
    }
    if (!resto.empty()) {
      // An undo list whose apply was stopped while it wrote a line: that
      // line's file was not touched yet.
      struct stat st {};
      if (fs_.lstat(unisci(comando_.codice, kMarcaAnnullo), st) != 0 || !S_ISREG(st.st_mode)) {
        segnala(nome, tr("l'ultima riga non finisce: l'elenco non \x8A intero"));
        return Esito::fine(guaio_);
      }
    }
    return Esito::prosegue();
  }

  // The tree's shape and every code, before anything is written: a file
  // missing or of another kind, a code that is not whole, holds another
  // count or reaches past its file, and the run ends here.
  Esito controlla() {
    struct stat st {};
    if (fs_.stat(comando_.bersaglio, st) != 0) {
      segnala(comando_.bersaglio, motivo(Errore::di_sistema(errno)));
      return Esito::fine(guaio_);
    }
    if (!S_ISDIR(st.st_mode)) {
      segnala(comando_.bersaglio, tr("non \x8A una directory"));
      return Esito::fine(guaio_);
    }
    // From here on the tree is reached from the directory just looked at.
    if (fs_.root(comando_.bersaglio)->descriptor() < 0) {
      segnala(comando_.bersaglio, motivo(Errore::di_sistema(errno)));
      return Esito::fine(guaio_);
    }
    std::size_t guasti = 0;
    std::vector<Voce> da_applicare;
    for (Voce& v : voci_) {
      const std::string bersaglio = unisci(comando_.bersaglio, v.percorso);
      const std::string codice = unisci(comando_.codice, percorso_codice(v.percorso));
      if (fs_.lstat(bersaglio, st) != 0) {
        segnala_percorso(bersaglio, Errore::di_sistema(errno));
        ++guasti;
        continue;
      }
      if (S_ISLNK(st.st_mode)) {
        // Two links whose texts differ, in a list of an earlier version:
        // listed as diverso, with no code, as none can correct a link. Left
        // as it is, with the lines of other kinds.
        struct stat cst {};
        if (fs_.lstat(codice, cst) != 0 && errno == ENOENT) {
          ++altre_;
          continue;
        }
        segnala(bersaglio, tr("\x8A un collegamento simbolico: un codice non lo corregge"));
        ++guasti;
        continue;
      }
      if (!S_ISREG(st.st_mode)) {
        segnala(bersaglio, tr("non \x8A un file ordinario"));
        ++guasti;
        continue;
      }
      if (!codice_integro(codice, static_cast<std::uint64_t>(st.st_size), v.record)) {
        ++guasti;
        continue;
      }
      v.identita = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
      da_applicare.push_back(std::move(v));
    }
    voci_ = std::move(da_applicare);
    guasti += controlla_passi();
    guasti += stessi_file();
    if (guasti > 0) {
      segnala(comando_.bersaglio, tr("l'albero non corrisponde all'elenco dei codici (") + std::to_string(guasti) +
                                      (guasti == 1 ? tr(" voce") : tr(" voci")) + tr("): niente \x8A stato cambiato"));
      return Esito::fine(guaio_);
    }
    return Esito::prosegue();
  }

  // Each step that makes the tree against the tree as it is: what it takes
  // away there, of its type, and a directory holding nothing the list does
  // not take away too; what it makes not there yet, in a directory that is
  // there or is made first; a length or a mode as the second tree had it.
  // Where an earlier apply stopped half way (indulgente_) a step may find
  // itself done. The contents and codes named are there and whole.
  std::size_t controlla_passi() {
    std::set<std::string> tolti;
    std::set<std::string> cartelle_nuove;
    for (const Passo& p : passi_) {
      if (p.riga.scarto == Scarto::togli) tolti.insert(p.riga.percorso);
      if (p.riga.scarto == Scarto::crea) creati_.emplace(p.riga.percorso, &p.riga);
      if (p.riga.scarto == Scarto::crea && p.riga.tipo_primo == TipoVoce::directory) cartelle_nuove.insert(p.riga.percorso);
    }
    std::size_t guasti = 0;
    for (Passo& p : passi_) {
      if (!controlla_passo(p, tolti, cartelle_nuove)) ++guasti;
    }
    return guasti;
  }

  bool controlla_passo(Passo& p, const std::set<std::string>& tolti, const std::set<std::string>& cartelle_nuove) {
    const RigaAlbero& r = p.riga;
    const std::string nome = unisci(comando_.bersaglio, r.percorso);
    struct stat st {};
    const bool presente = fs_.lstat(nome, st) == 0;
    // ENOTDIR: a name on the way is a file, which holds nothing.
    if (!presente && errno != ENOENT && errno != ENOTDIR) {
      segnala_percorso(nome, Errore::di_sistema(errno));
      return false;
    }
    const TipoVoce tipo = presente ? tipo_di(st) : TipoVoce::ignoto;
    // What is made there has no identity yet: a file of the second tree in
    // its place goes first.
    if (presente && S_ISREG(st.st_mode) && r.scarto != Scarto::crea) {
      p.identita = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
    switch (r.scarto) {
      case Scarto::togli: {
        if (!presente) {
          if (indulgente_) return p.fatto = true;
          segnala(nome, tr("non c'\x8A, e l'elenco lo toglie"));
          return false;
        }
        // What the list makes in its place, made already.
        if (const auto c = creati_.find(r.percorso); indulgente_ && c != creati_.end() && c->second->tipo_primo == tipo) {
          const std::optional<std::string> testo =
              tipo == TipoVoce::collegamento ? fs_.readlink(nome) : std::optional<std::string>();
          if (tipo != TipoVoce::collegamento || (testo && *testo == c->second->testo)) return p.fatto = true;
        }
        if (tipo != r.tipo_secondo) {
          segnala(nome, "\x8A " + tipo_detto(tipo) + ", e l'elenco toglie " + tipo_detto(r.tipo_secondo));
          return false;
        }
        if (tipo != TipoVoce::directory) return true;
        const std::optional<std::vector<std::string>> dentro = fs_.list(nome);
        if (!dentro) {
          segnala_percorso(nome, Errore::di_sistema(errno));
          return false;
        }
        bool tutto = true;
        for (const std::string& n : *dentro) {
          if (tolti.count(r.percorso + "/" + n) > 0) continue;
          segnala(unisci(nome, n), tr("non \x8A nell'elenco, e l'elenco toglie la directory che lo contiene"));
          tutto = false;
        }
        return tutto;
      }
      case Scarto::crea: {
        const std::size_t barra = r.percorso.rfind('/');
        if (barra != std::string::npos) {
          const std::string sopra = r.percorso.substr(0, barra);
          struct stat sst {};
          const bool cartella = cartelle_nuove.count(sopra) > 0 ||
                                (tolti.count(sopra) == 0 &&
                                 fs_.lstat(unisci(comando_.bersaglio, sopra), sst) == 0 && S_ISDIR(sst.st_mode));
          if (!cartella) {
            segnala(unisci(comando_.bersaglio, sopra), "non \x8A una directory, e l'elenco vi crea " + percorso_scritto(r.percorso.substr(barra + 1)));
            return false;
          }
        }
        if (presente) {
          // Made already by an apply stopped half way; else it must be
          // what the list takes away first.
          bool fatta = indulgente_ && tipo == r.tipo_primo;
          if (fatta && tipo == TipoVoce::collegamento) {
            const std::optional<std::string> testo = fs_.readlink(nome);
            fatta = testo && *testo == r.testo;
          }
          if (!fatta && tolti.count(r.percorso) == 0) {
            segnala(nome, "c'\x8A gi\x85 (" + tipo_detto(tipo) + "), e l'elenco lo crea");
            return false;
          }
          if (fatta && tipo == TipoVoce::collegamento) return p.fatto = true;
          if (fatta) {
            p.sopra = true;
            // A check takes a directory that is there, or a file of the
            // size, as made; an apply makes them again over what is there.
            if (verifica_ && (tipo == TipoVoce::directory || static_cast<std::uint64_t>(st.st_size) == r.secondo)) {
              return p.fatto = true;
            }
          }
        }
        if (r.tipo_primo != TipoVoce::file || r.secondo == 0) return true;
        return contenuto_integro(unisci(comando_.codice, percorso_contenuto(r.percorso)), r.secondo);
      }
      case Scarto::lunghezza: {
        if (tipo != TipoVoce::file) {
          segnala(nome, presente ? tr("non \x8A un file ordinario") : tr("non c'\x8A"));
          return false;
        }
        const auto grandezza = static_cast<std::uint64_t>(st.st_size);
        // Stopped half way, a file that grows may have any length between.
        const bool fra = grandezza >= std::min(r.primo, r.secondo) && grandezza <= std::max(r.primo, r.secondo);
        if (grandezza != r.secondo && !(indulgente_ && fra)) {
          segnala(nome, "ha " + std::to_string(grandezza) + " byte, l'elenco ne dice " + std::to_string(r.secondo));
          return false;
        }
        if (r.terzo > 0 && !codice_integro(unisci(comando_.codice, percorso_codice(r.percorso)), grandezza, r.terzo)) {
          return false;
        }
        if (verifica_ && grandezza == r.primo && grandezza != r.secondo) p.fatto = true;
        if (r.primo <= r.secondo) return true;
        return contenuto_integro(unisci(comando_.codice, percorso_contenuto(r.percorso)), r.primo - r.secondo);
      }
      case Scarto::modo: {
        if (tipo != TipoVoce::file && tipo != TipoVoce::directory) {
          segnala(nome, presente ? tr("non \x8A un file ordinario n\x82 una directory") : tr("non c'\x8A"));
          return false;
        }
        const std::uint64_t modo = st.st_mode & 07777;
        if (modo == r.primo && indulgente_) return p.fatto = true;
        if (modo != r.secondo) {
          segnala(nome, "ha i permessi " + modo_detto(modo) + ", l'elenco dice " + modo_detto(r.secondo));
          return false;
        }
        return true;
      }
      default: break;
    }
    return false;
  }

  // A content the list names: an ordinary file of `grandezza` bytes.
  bool contenuto_integro(const std::string& nome, std::uint64_t grandezza) {
    OpenedFile file = open_regular(nome, false, fs_);
    if (file.errore) {
      segnala_percorso(nome, file.errore);
      return false;
    }
    if (file.size != grandezza) {
      segnala(nome, "ha " + std::to_string(file.size) + " byte, l'elenco ne dice " + std::to_string(grandezza));
      return false;
    }
    return true;
  }

  // Several paths of the list that are one file (hard links): each code
  // would be applied over what the others wrote. They pass only when their
  // codes are the same bytes, so that the first applied leaves the others
  // applied already; else each is a fault.
  std::size_t stessi_file() {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> primi;
    std::size_t guasti = 0;
    for (std::size_t i = 0; i < voci_.size(); ++i) {
      const auto [it, nuovo] = primi.emplace(std::pair(voci_[i].identita.device, voci_[i].identita.inode), i);
      if (nuovo) continue;
      const Voce& primo = voci_[it->second];
      const std::optional<bool> uguali = stessi_byte(unisci(comando_.codice, percorso_codice(primo.percorso)),
                                                     unisci(comando_.codice, percorso_codice(voci_[i].percorso)));
      if (uguali && *uguali) continue;
      if (uguali) {
        std::fprintf(stderr, "%s: %s: %s%s%s\n", kNome,
                     name_with_control_glyphs(unisci(comando_.bersaglio, voci_[i].percorso)).c_str(),
                     cp437_text_utf8("\x8A lo stesso file di ").c_str(),
                     name_with_control_glyphs(unisci(comando_.bersaglio, primo.percorso)).c_str(),
                     cp437_text_utf8(" (un collegamento fisico) e i due codici sono diversi: uno cambierebbe "
                                     "l'altro").c_str());
      }
      ++guasti;
    }
    return guasti;
  }

  // Whether two files hold the same bytes; nothing (said why) when either
  // cannot be read.
  std::optional<bool> stessi_byte(const std::string& uno, const std::string& due) {
    OpenedFile a = open_regular(uno, false, fs_);
    if (a.errore) {
      segnala_percorso(uno, a.errore);
      return std::nullopt;
    }
    OpenedFile b = open_regular(due, false, fs_);
    if (b.errore) {
      segnala_percorso(due, b.errore);
      return std::nullopt;
    }
    if (a.size != b.size) return false;
    std::vector<char> pa(kPezzoElenco);
    std::vector<char> pb(kPezzoElenco);
    for (std::uint64_t offset = 0; offset < a.size;) {
      const long long na = read_all_at(fs_, a.fd.get(), pa.data(), pa.size(), offset);
      const long long nb = read_all_at(fs_, b.fd.get(), pb.data(), pb.size(), offset);
      if (na < 0 || nb < 0) {
        segnala(na < 0 ? uno : due, motivo(Errore::di_sistema(errno)));
        return std::nullopt;
      }
      if (na != nb || na == 0 || !std::equal(pa.begin(), pa.begin() + na, pb.begin())) return false;
      offset += static_cast<std::uint64_t>(na);
    }
    return true;
  }

  bool codice_integro(const std::string& nome, std::uint64_t grandezza, std::uint64_t record) {
    OpenedFile file = open_regular(nome, false, fs_);
    if (file.errore) {
      segnala_percorso(nome, file.errore);
      return false;
    }
    LettoreCodice lettore(grandezza);
    std::vector<std::uint8_t> pezzo(kPezzoCodice);
    std::vector<Correzione> correzioni;
    std::uint64_t offset = 0;
    for (;;) {
      const long long n = read_all_at(fs_, file.fd.get(), pezzo.data(), pezzo.size(), offset);
      if (n < 0) {
        segnala(nome, motivo(Errore::di_sistema(errno)));
        return false;
      }
      if (n == 0) break;
      offset += static_cast<std::uint64_t>(n);
      lettore.alimenta(std::span<const std::uint8_t>(pezzo.data(), static_cast<std::size_t>(n)), correzioni);
      correzioni.clear();
      if (lettore.guasto()) break;
    }
    lettore.termina();
    if (lettore.guasto()) {
      segnala_guasto(nome, *lettore.guasto());
      return false;
    }
    if (lettore.record_letti() != record) {
      segnala(nome, "ha " + std::to_string(lettore.record_letti()) + " record, l'elenco ne dice " +
                        std::to_string(record));
      return false;
    }
    return true;
  }

  // The one-file command for the entry's code and target.
  Comando comando_per(const Voce& v, Azione azione) const {
    Comando c;
    c.azione = azione;
    c.codice = unisci(comando_.codice, percorso_codice(v.percorso));
    c.bersaglio = unisci(comando_.bersaglio, v.percorso);
    c.subito = comando_.subito;
    return c;
  }

  int verifica() {
    int stato = stato_uscita::kFatto;
    for (const Passo& p : passi_) {
      if (p.fatto) continue;
      const RigaAlbero& r = p.riga;
      std::string cosa;
      switch (r.scarto) {
        case Scarto::crea:
          cosa = "da creare: " + tipo_detto(r.tipo_primo);
          if (r.tipo_primo == TipoVoce::file) cosa += " di " + std::to_string(r.secondo) + " byte";
          break;
        case Scarto::togli: cosa = "da togliere: " + tipo_detto(r.tipo_secondo); break;
        case Scarto::lunghezza:
          cosa = "da portare da " + std::to_string(r.secondo) + " a " + std::to_string(r.primo) + " byte";
          if (r.terzo > 0) cosa += ", " + std::to_string(r.terzo) + " byte da correggere";
          break;
        case Scarto::modo: cosa = "permessi da " + modo_detto(r.secondo) + " a " + modo_detto(r.primo); break;
        default: break;
      }
      std::printf("%s: %s\n", name_with_control_glyphs(unisci(comando_.bersaglio, r.percorso)).c_str(),
                  cp437_text_utf8(cosa).c_str());
      stato = std::max(stato, stato_uscita::kPresto);
    }
    std::fflush(stdout);
    for (const Voce& v : voci_) {
      Vincoli vincoli;
      vincoli.bersaglio = v.identita;
      const int s = applica(comando_per(v, Azione::verifica), fs_, vincoli);
      if (s > stato) stato = s;
    }
    return stato;
  }

  // The directory that holds a path, as a name of its own.
  static std::string genitore(const std::string& nome) {
    const std::size_t barra = nome.find_last_of('/');
    if (barra == std::string::npos) return ".";
    return barra == 0 ? "/" : nome.substr(0, barra);
  }

  Errore sincronizza(int fd) {
    while (fs_.fsync(fd) != 0) {
      if (errno != EINTR) return Errore::di_sistema(errno);
    }
    return Errore{};
  }

  Errore sincronizza_cartella(const std::string& nome) {
    const FileDescriptor fd(fs_.open(nome, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return Errore::di_sistema(errno);
    return sincronizza(fd.get());
  }

  // The undo tree: a new directory, one that is there and empty, or the one
  // an apply of these codes left when it stopped half way, which this run
  // goes on with. Its list is on the disk, empty, before any undo code is.
  Esito prepara_annullo() {
    if (comando_.annulla.empty()) return Esito::prosegue();
    const std::string& nome = comando_.annulla;
    const std::string elenco = unisci(nome, kElenco);
    struct stat st {};
    bool nuova = false;
    if (fs_.lstat(nome, st) == 0) {
      const std::optional<std::vector<std::string>> dentro = S_ISDIR(st.st_mode) ? fs_.list(nome) : std::nullopt;
      if (dentro && std::find(dentro->begin(), dentro->end(), kMarcaAnnullo) != dentro->end()) {
        return riprendi_annullo();
      }
      if (!dentro || !dentro->empty()) {
        segnala(nome, tr("esiste gi\x85 e non \x8A una directory vuota: non la uso; niente \x8A stato cambiato"));
        return Esito::presto();
      }
    } else if (fs_.mkdir(nome, 0777) != 0) {
      segnala(nome, tr("creazione non riuscita: ") + motivo(Errore::di_sistema(errno)) + tr("; niente \x8A stato cambiato"));
      return Esito::presto();
    } else {
      nuova = true;
    }
    if (fs_.root(nome)->descriptor() < 0) {
      segnala(nome, motivo(Errore::di_sistema(errno)) + tr("; niente \x8A stato cambiato"));
      return Esito::presto();
    }
    const std::string marca = unisci(nome, kMarcaAnnullo);
    const FileDescriptor segno(fs_.open(marca, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    Errore e = segno.valid() ? sincronizza(segno.get()) : Errore::di_sistema(errno);
    if (!e) {
      elenco_annullo_ = FileDescriptor(fs_.open(elenco, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
      if (!elenco_annullo_.valid()) e = Errore::di_sistema(errno);
    }
    // The mark, the list and the directory's name reach the disk before any
    // undo code.
    if (!e) e = sincronizza(elenco_annullo_.get());
    if (!e) e = sincronizza_cartella(nome);
    if (!e && nuova) e = sincronizza_cartella(genitore(nome));
    if (e) {
      segnala(elenco, tr("creazione non riuscita: ") + motivo(e) + tr("; niente \x8A stato cambiato"));
      return Esito::presto();
    }
    return Esito::prosegue();
  }

  // An undo tree that holds a list already: an apply of these codes with
  // it stopped half way. Every line must be one of these codes' entries;
  // a last line left unfinished (its file was not touched yet) goes.
  Esito riprendi_annullo() {
    const std::string& nome = comando_.annulla;
    const std::string elenco = unisci(nome, kElenco);
    const char* estranea = "esiste gi\x85 e non \x8A l'annullamento di questi codici: non la uso; niente \x8A stato cambiato";
    if (fs_.root(nome)->descriptor() < 0) {
      segnala(nome, motivo(Errore::di_sistema(errno)) + tr("; niente \x8A stato cambiato"));
      return Esito::presto();
    }
    // Stopped between the mark and the list: the list comes now.
    FileDescriptor fd(fs_.open(elenco, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    struct stat st {};
    if (!fd.valid() || fs_.fstat(fd.get(), st) != 0) {
      segnala_percorso(elenco, Errore::di_sistema(errno));
      return Esito::presto();
    }
    if (!S_ISREG(st.st_mode)) {
      segnala(nome, estranea);
      return Esito::presto();
    }
    std::string testo;
    std::vector<char> pezzo(kPezzoElenco);
    for (std::uint64_t offset = 0;;) {
      const long long n = read_all_at(fs_, fd.get(), pezzo.data(), pezzo.size(), offset);
      if (n < 0) {
        segnala(elenco, motivo(Errore::di_sistema(errno)));
        return Esito::presto();
      }
      if (n == 0) break;
      testo.append(pezzo.data(), static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
    }
    std::map<std::string, std::uint64_t> attese;
    for (const Voce& v : voci_) attese.emplace(chiave(Scarto::diverso, v.percorso), v.record);
    for (const Passo& p : passi_) attese.emplace(chiave(inverso(p.riga.scarto), p.riga.percorso), 0);
    std::size_t da = 0;
    for (std::size_t a; (a = testo.find('\n', da)) != std::string::npos; da = a + 1) {
      const std::optional<RigaAlbero> riga = leggi_riga_albero(std::string_view(testo).substr(da, a - da));
      const auto it = riga ? attese.find(chiave(riga->scarto, riga->percorso)) : attese.end();
      if (!riga || it == attese.end() || (riga->scarto == Scarto::diverso && it->second != riga->primo)) {
        segnala(nome, estranea);
        torna_indietro();
        return Esito::presto();
      }
      annotate_.insert(chiave(riga->scarto, riga->percorso));
    }
    if (da < testo.size()) {
      Errore e = fs_.ftruncate(fd.get(), static_cast<off_t>(da)) == 0 ? Errore{} : Errore::di_sistema(errno);
      if (!e) e = sincronizza(fd.get());
      if (e) {
        segnala(elenco, tr("scrittura non riuscita: ") + motivo(e) + tr("; niente \x8A stato cambiato"));
        return Esito::presto();
      }
    }
    if (const Errore e = sincronizza_cartella(nome)) {
      segnala(nome, tr("scrittura non riuscita: ") + motivo(e) + tr("; niente \x8A stato cambiato"));
      return Esito::presto();
    }
    elenco_annullo_ = std::move(fd);
    const std::string conto = "c'\x8A gi\x85 l'annullamento di un'applicazione interrotta (" +
                              std::to_string(annotate_.size()) + (passi_.empty() ? " file" : " voci") +
                              "): la completo";
    std::printf("%s: %s\n", name_with_control_glyphs(nome).c_str(), cp437_text_utf8(conto).c_str());
    std::fflush(stdout);
    return Esito::prosegue();
  }

  // How to go back with the undo tree, after `prima` (a sentence that
  // ends in "tornare").
  void torna_indietro(std::string_view prima = da_tradurre("Per tornare")) {
    std::fprintf(stderr, "%s%s --albero %s %s\n", cp437_text_utf8(tr(prima) + tr(" all'albero di prima: ")).c_str(),
                 kNome, name_with_control_glyphs(comando_.annulla).c_str(),
                 name_with_control_glyphs(comando_.bersaglio).c_str());
  }

  // The entry in the undo list, on the disk, before its file changes: the
  // undo code it names is there already.
  bool annota(const Voce& v) {
    RigaAlbero riga;
    riga.percorso = v.percorso;
    riga.primo = v.record;
    return annota_riga(riga);
  }

  bool annota_riga(const RigaAlbero& indietro) {
    const std::string k = chiave(indietro.scarto, indietro.percorso);
    if (annotate_.count(k) > 0) return true;
    const std::string riga = scrivi_riga_albero(indietro);
    Errore e;
    if (const int n = write_all(fs_, elenco_annullo_.get(), riga.data(), riga.size())) e = Errore::di_sistema(n);
    if (!e) e = sincronizza(elenco_annullo_.get());
    if (e) {
      segnala(unisci(comando_.annulla, kElenco), tr("scrittura non riuscita: ") + motivo(e));
      return false;
    }
    annotate_.insert(k);
    return true;
  }

  // The directories of an undo code, made on the way, each one's name on
  // the disk before anything in it.
  Errore cartelle_annullo(const std::string& relativo) {
    std::size_t da = 0;
    for (;;) {
      const std::size_t barra = relativo.find('/', da);
      if (barra == std::string::npos) return Errore{};
      const std::string cartella = unisci(comando_.annulla, relativo.substr(0, barra));
      if (fs_.mkdir(cartella, 0777) == 0) {
        if (const Errore e = sincronizza_cartella(genitore(cartella))) return e;
      } else if (errno != EEXIST) {
        return Errore::di_sistema(errno);
      }
      da = barra + 1;
    }
  }

  // From the last entry of the list to the first: the undo list takes them
  // in the order they are applied, and the same command on the undo tree
  // then undoes them in the reverse order, the file changed last first, as
  // several names of one file need.
  int applica_tutti() {
    std::size_t fatti = 0;
    int stato = stato_uscita::kFatto;
    // What goes away first, the deepest entries before the directories
    // that hold them; then what is made, each directory before what is in it.
    if (!fai_passi(Scarto::togli) || !fai_passi(Scarto::crea)) stato = stato_uscita::kPresto;
    for (auto it = voci_.rbegin(); stato == stato_uscita::kFatto && it != voci_.rend(); ++it) {
      const Voce& v = *it;
      Comando c = comando_per(v, Azione::applica);
      Vincoli vincoli;
      vincoli.bersaglio = v.identita;
      if (!comando_.annulla.empty()) {
        c.annulla = unisci(comando_.annulla, percorso_codice(v.percorso));
        if (const Errore e = cartelle_annullo(percorso_codice(v.percorso))) {
          if (e == Errore::di_sistema(ELOOP)) {
            segnala_percorso(c.annulla, e);
          } else {
            segnala(c.annulla, tr("creazione non riuscita: ") + motivo(e));
          }
          stato = stato_uscita::kPresto;
          break;
        }
        vincoli.prima_di_scrivere = [this, &v] { return annota(v); };
      }
      if (applica(c, fs_, vincoli) != stato_uscita::kFatto) {
        // A link met on the way is named, whichever of the three trees.
        for (const std::string& nome : {c.bersaglio, c.codice, c.annulla}) {
          if (const std::optional<std::string> link = nome.empty() ? std::nullopt : fs_.link_on(nome)) {
            segnala(*link, tr("\x8A un collegamento simbolico: non lo seguo"));
          }
        }
        stato = stato_uscita::kPresto;
        break;
      }
      ++fatti;
    }
    // The lengths, then the modes, the deepest first, so that a directory
    // made read-only takes nothing more.
    if (stato == stato_uscita::kFatto && (!fai_passi(Scarto::lunghezza) || !fai_modi())) stato = stato_uscita::kPresto;
    if (const int e = elenco_annullo_.close(); e != 0 && e != EINTR && stato == stato_uscita::kFatto) {
      segnala(unisci(comando_.annulla, kElenco), tr("scrittura non riuscita: ") + motivo(Errore::di_sistema(e)));
      stato = stato_uscita::kPresto;
    }
    if (stato != stato_uscita::kFatto) {
      segnala(comando_.bersaglio, tr("corretti ") + std::to_string(fatti) + tr(" file su ") + std::to_string(voci_.size()));
      if (!passi_.empty()) segnala(comando_.bersaglio, tr("l'albero \x8A cambiato solo in parte"));
      if (!comando_.annulla.empty()) torna_indietro(da_tradurre("Per finire, ripetere lo stesso comando; per tornare"));
      return stato;
    }
    if (altre_ > 0) {
      segnala(comando_.bersaglio, std::to_string(altre_) + (altre_ == 1 ? tr(" voce") : tr(" voci")) +
                                      tr(" dell'elenco (file solo in un albero, grandezze o tipi diversi, errori) "
                                         "non si correggono con un codice: restano come sono"));
    }
    return stato_uscita::kFatto;
  }

  // The steps of one kind, in their order: togli the deepest first, the
  // others the shallowest first.
  bool fai_passi(Scarto scarto) {
    std::vector<Passo*> scelti;
    for (Passo& p : passi_) {
      if (p.riga.scarto == scarto && !p.fatto) scelti.push_back(&p);
    }
    std::sort(scelti.begin(), scelti.end(), [scarto](const Passo* a, const Passo* b) {
      return scarto == Scarto::togli ? b->riga.percorso < a->riga.percorso : a->riga.percorso < b->riga.percorso;
    });
    for (Passo* p : scelti) {
      const bool fatto = scarto == Scarto::togli ? fai_togli(*p) : scarto == Scarto::crea ? fai_crea(*p) : fai_lunghezza(*p);
      if (!fatto) return false;
    }
    return true;
  }

  // The file at `nome` as its check saw it, or a message.
  bool stesso_file(const std::string& nome, int fd, const std::optional<FileIdentity>& identita) {
    struct stat st {};
    if (!identita) return true;
    if (fs_.fstat(fd, st) != 0) {
      segnala(nome, motivo(Errore::di_sistema(errno)));
      return false;
    }
    if (FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} == *identita) {
      return true;
    }
    segnala(nome, tr("non \x8A pi\x97 il file controllato: non lo tocco"));
    return false;
  }

  // The bytes of `sorgente` (the file its check saw) from `da` to its
  // end, into the undo tree's contents at the path's place, on the disk.
  bool salva_annullo(const std::string& sorgente, const std::string& relativo, std::uint64_t da,
                     const std::optional<FileIdentity>& identita) {
    const std::string dove = percorso_contenuto(relativo);
    const std::string nome = unisci(comando_.annulla, dove);
    if (const Errore e = cartelle_annullo(dove)) {
      segnala(nome, tr("creazione non riuscita: ") + motivo(e));
      return false;
    }
    OpenedFile file = open_regular(sorgente, false, fs_);
    if (file.errore) {
      segnala_percorso(sorgente, file.errore);
      return false;
    }
    if (!stesso_file(sorgente, file.fd.get(), identita)) return false;
    AtomicFile uscita(fs_);
    Errore e = uscita.open(nome);
    std::vector<char> pezzo(kPezzoElenco);
    for (std::uint64_t offset = da; !e && offset < file.size;) {
      const long long n = read_all_at(fs_, file.fd.get(), pezzo.data(), pezzo.size(), offset);
      if (n < 0) e = Errore::di_sistema(errno);
      if (n <= 0) break;
      uscita.write(pezzo.data(), static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
    }
    if (!e) e = uscita.commit(true);
    if (!e) e = sincronizza_cartella(genitore(nome));
    if (e) {
      segnala(nome, tr("scrittura non riuscita: ") + motivo(e));
      return false;
    }
    return true;
  }

  // The bytes of the content `nome` into `fd` from `at`, on the disk.
  bool copia_contenuto(const std::string& nome, int fd, std::uint64_t at, const std::string& bersaglio) {
    OpenedFile file = open_regular(nome, false, fs_);
    if (file.errore) {
      segnala_percorso(nome, file.errore);
      return false;
    }
    std::vector<char> pezzo(kPezzoElenco);
    for (std::uint64_t offset = 0; offset < file.size;) {
      const long long n = read_all_at(fs_, file.fd.get(), pezzo.data(), pezzo.size(), offset);
      if (n <= 0) {
        segnala(nome, motivo(n < 0 ? Errore::di_sistema(errno) : Errore{Causa::cambiato}));
        return false;
      }
      for (long long scritti = 0; scritti < n;) {
        const ssize_t w = fs_.pwrite(fd, pezzo.data() + scritti, static_cast<std::size_t>(n - scritti),
                                     static_cast<off_t>(at + offset + static_cast<std::uint64_t>(scritti)));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          segnala(bersaglio, tr("scrittura non riuscita: ") + motivo(Errore::di_sistema(w < 0 ? errno : EIO)));
          return false;
        }
        scritti += w;
      }
      offset += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  // An entry of the tree taken away; with an undo tree, the line that
  // makes it again (and its content) on the disk first.
  bool fai_togli(const Passo& p) {
    const RigaAlbero& r = p.riga;
    const std::string nome = unisci(comando_.bersaglio, r.percorso);
    if (!comando_.annulla.empty() && annotate_.count(chiave(Scarto::crea, r.percorso)) == 0) {
      RigaAlbero indietro;
      indietro.scarto = Scarto::crea;
      indietro.percorso = r.percorso;
      indietro.tipo_primo = r.tipo_secondo;
      struct stat st {};
      if (fs_.lstat(nome, st) != 0) {
        segnala_percorso(nome, Errore::di_sistema(errno));
        return false;
      }
      indietro.primo = st.st_mode & 07777;
      if (r.tipo_secondo == TipoVoce::collegamento) {
        const std::optional<std::string> testo = fs_.readlink(nome);
        if (!testo || testo->empty()) {
          segnala_percorso(nome, Errore::di_sistema(testo ? EINVAL : errno));
          return false;
        }
        indietro.testo = *testo;
      }
      if (r.tipo_secondo == TipoVoce::file) {
        indietro.secondo = static_cast<std::uint64_t>(st.st_size);
        if (indietro.secondo > 0 && !salva_annullo(nome, r.percorso, 0, p.identita)) return false;
      }
      if (!annota_riga(indietro)) return false;
    }
    if (r.tipo_secondo == TipoVoce::file && p.identita) {
      struct stat st {};
      if (fs_.lstat(nome, st) == 0 &&
          !(FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} == *p.identita)) {
        segnala(nome, tr("non \x8A pi\x97 il file controllato: non lo tocco"));
        return false;
      }
    }
    const int n = r.tipo_secondo == TipoVoce::directory ? fs_.rmdir(nome) : fs_.unlink(nome);
    if (n != 0 && !(errno == ENOENT && indulgente_)) {
      segnala_percorso(nome, Errore::di_sistema(errno));
      return false;
    }
    return true;
  }

  // An entry made: a directory (its mode comes last), a link, a file with
  // its content and mode; with an undo tree, the line that takes it away
  // on the disk first.
  bool fai_crea(const Passo& p) {
    const RigaAlbero& r = p.riga;
    const std::string nome = unisci(comando_.bersaglio, r.percorso);
    if (!comando_.annulla.empty()) {
      RigaAlbero indietro;
      indietro.scarto = Scarto::togli;
      indietro.percorso = r.percorso;
      indietro.tipo_secondo = r.tipo_primo;
      if (!annota_riga(indietro)) return false;
    }
    if (r.tipo_primo == TipoVoce::directory) {
      if (fs_.mkdir(nome, 0700) != 0 && !(errno == EEXIST && p.sopra)) {
        segnala_percorso(nome, Errore::di_sistema(errno));
        return false;
      }
      return true;
    }
    if (r.tipo_primo == TipoVoce::collegamento) {
      if (fs_.symlink(r.testo, nome) != 0) {
        segnala_percorso(nome, Errore::di_sistema(errno));
        return false;
      }
      return true;
    }
    const int esclusivo = p.sopra ? 0 : O_EXCL;
    const FileDescriptor fd(fs_.open(nome, O_WRONLY | O_CREAT | esclusivo | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd.valid()) {
      segnala_percorso(nome, Errore::di_sistema(errno));
      return false;
    }
    if (p.sopra && !stesso_file(nome, fd.get(), p.identita)) return false;
    if (r.secondo > 0 && !copia_contenuto(unisci(comando_.codice, percorso_contenuto(r.percorso)), fd.get(), 0, nome)) {
      return false;
    }
    Errore e = fs_.ftruncate(fd.get(), static_cast<off_t>(r.secondo)) == 0 ? Errore{} : Errore::di_sistema(errno);
    if (!e && fs_.fchmod(fd.get(), static_cast<mode_t>(r.primo)) != 0) e = Errore::di_sistema(errno);
    if (!e) e = sincronizza(fd.get());
    if (e) {
      segnala(nome, tr("scrittura non riuscita: ") + motivo(e));
      return false;
    }
    return true;
  }

  // A file of another length: the code of its common part applied as a
  // diverso line's is, then cut, or the bytes that follow written; with an
  // undo tree, the bytes cut saved and the line that gives the length back
  // on the disk before the file changes.
  bool fai_lunghezza(const Passo& p) {
    const RigaAlbero& r = p.riga;
    const std::string nome = unisci(comando_.bersaglio, r.percorso);
    const bool annullo = !comando_.annulla.empty();
    RigaAlbero indietro;
    indietro.scarto = Scarto::lunghezza;
    indietro.percorso = r.percorso;
    indietro.primo = r.secondo;
    indietro.secondo = r.primo;
    indietro.terzo = r.terzo;
    if (annullo && r.primo < r.secondo && annotate_.count(chiave(Scarto::lunghezza, r.percorso)) == 0 &&
        !salva_annullo(nome, r.percorso, r.primo, p.identita)) {
      return false;
    }
    if (r.terzo > 0) {
      Comando c;
      c.azione = Azione::applica;
      c.codice = unisci(comando_.codice, percorso_codice(r.percorso));
      c.bersaglio = nome;
      c.subito = comando_.subito;
      Vincoli vincoli;
      vincoli.bersaglio = p.identita;
      if (annullo) {
        c.annulla = unisci(comando_.annulla, percorso_codice(r.percorso));
        if (const Errore e = cartelle_annullo(percorso_codice(r.percorso))) {
          segnala(c.annulla, tr("creazione non riuscita: ") + motivo(e));
          return false;
        }
        vincoli.prima_di_scrivere = [this, &indietro] { return annota_riga(indietro); };
      }
      if (applica(c, fs_, vincoli) != stato_uscita::kFatto) return false;
    }
    if (annullo && !annota_riga(indietro)) return false;
    const FileDescriptor fd(fs_.open(nome, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
      segnala_percorso(nome, Errore::di_sistema(errno));
      return false;
    }
    if (!stesso_file(nome, fd.get(), p.identita)) return false;
    if (r.primo > r.secondo &&
        !copia_contenuto(unisci(comando_.codice, percorso_contenuto(r.percorso)), fd.get(), r.secondo, nome)) {
      return false;
    }
    Errore e = fs_.ftruncate(fd.get(), static_cast<off_t>(r.primo)) == 0 ? Errore{} : Errore::di_sistema(errno);
    if (!e) e = sincronizza(fd.get());
    if (e) {
      segnala(nome, tr("scrittura non riuscita: ") + motivo(e));
      return false;
    }
    return true;
  }

  // The modes of the modo lines and of the directories made, the deepest
  // first; with an undo tree, each modo line's way back on the disk first.
  bool fai_modi() {
    std::vector<const Passo*> scelti;
    for (const Passo& p : passi_) {
      if (p.fatto) continue;
      if (p.riga.scarto == Scarto::modo || (p.riga.scarto == Scarto::crea && p.riga.tipo_primo == TipoVoce::directory)) {
        scelti.push_back(&p);
      }
    }
    std::sort(scelti.begin(), scelti.end(),
              [](const Passo* a, const Passo* b) { return b->riga.percorso < a->riga.percorso; });
    for (const Passo* p : scelti) {
      const RigaAlbero& r = p->riga;
      const std::string nome = unisci(comando_.bersaglio, r.percorso);
      if (r.scarto == Scarto::modo && !comando_.annulla.empty()) {
        RigaAlbero indietro;
        indietro.scarto = Scarto::modo;
        indietro.percorso = r.percorso;
        indietro.primo = r.secondo;
        indietro.secondo = r.primo;
        if (!annota_riga(indietro)) return false;
      }
      const FileDescriptor fd(fs_.open(nome, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      if (!fd.valid()) {
        segnala_percorso(nome, Errore::di_sistema(errno));
        return false;
      }
      if (!stesso_file(nome, fd.get(), p->identita)) return false;
      if (fs_.fchmod(fd.get(), static_cast<mode_t>(r.primo)) != 0) {
        segnala(nome, "permessi non cambiati: " + motivo(Errore::di_sistema(errno)));
        return false;
      }
    }
    return true;
  }

  const Comando& comando_;
  ConfinedFileSystem fs_;
  const bool verifica_;
  const int guaio_;
  std::vector<Voce> voci_;
  std::size_t altre_ = 0;  // lines of the list no line of it corrects
  std::vector<std::string> altre_percorsi_;  // the paths of lines that are neither diverso nor steps
  std::vector<Passo> passi_;
  std::set<std::string> corretti_;  // the paths the steps make
  std::map<std::string, const RigaAlbero*> creati_;  // the crea lines, by path
  bool indulgente_ = false;  // steps may be found done: an undo tree, or an apply going on with one
  FileDescriptor elenco_annullo_;   // the undo list, written line by line
  std::set<std::string> annotate_;  // the paths it holds
};

}  // namespace

int applica_albero(const Comando& comando, FileSystem& file_system) {
  return ApplicaAlbero(comando, file_system).esegui();
}

}  // namespace pelvaro
