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
        } else {
          ++altre_;
        }
      }
      resto.erase(0, da);
    }
    if (!resto.empty()) {
      // An undo list whose apply was stopped while it wrote a line: that
      // line's file was not touched yet.
      struct stat st {};
      if (fs_.lstat(unisci(comando_.codice, kMarcaAnnullo), st) != 0 || !S_ISREG(st.st_mode)) {
        segnala(nome, "l'ultima riga non finisce: l'elenco non \x8A intero");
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
      segnala(comando_.bersaglio, "non \x8A una directory");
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
        segnala(bersaglio, "\x8A un collegamento simbolico: un codice non lo corregge");
        ++guasti;
        continue;
      }
      if (!S_ISREG(st.st_mode)) {
        segnala(bersaglio, "non \x8A un file ordinario");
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
    guasti += stessi_file();
    if (guasti > 0) {
      segnala(comando_.bersaglio, "l'albero non corrisponde all'elenco dei codici (" + std::to_string(guasti) +
                                      (guasti == 1 ? " voce" : " voci") + "): niente \x8A stato cambiato");
      return Esito::fine(guaio_);
    }
    return Esito::prosegue();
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
        segnala(nome, "esiste gi\x85 e non \x8A una directory vuota: non la uso; niente \x8A stato cambiato");
        return Esito::presto();
      }
    } else if (fs_.mkdir(nome, 0777) != 0) {
      segnala(nome, "creazione non riuscita: " + motivo(Errore::di_sistema(errno)) + "; niente \x8A stato cambiato");
      return Esito::presto();
    } else {
      nuova = true;
    }
    if (fs_.root(nome)->descriptor() < 0) {
      segnala(nome, motivo(Errore::di_sistema(errno)) + "; niente \x8A stato cambiato");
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
      segnala(elenco, "creazione non riuscita: " + motivo(e) + "; niente \x8A stato cambiato");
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
      segnala(nome, motivo(Errore::di_sistema(errno)) + "; niente \x8A stato cambiato");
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
    for (const Voce& v : voci_) attese.emplace(v.percorso, v.record);
    std::size_t da = 0;
    for (std::size_t a; (a = testo.find('\n', da)) != std::string::npos; da = a + 1) {
      const std::optional<RigaAlbero> riga = leggi_riga_albero(std::string_view(testo).substr(da, a - da));
      const auto it = riga ? attese.find(riga->percorso) : attese.end();
      if (!riga || riga->scarto != Scarto::diverso || it == attese.end() || it->second != riga->primo) {
        segnala(nome, estranea);
        torna_indietro();
        return Esito::presto();
      }
      annotate_.insert(riga->percorso);
    }
    if (da < testo.size()) {
      Errore e = fs_.ftruncate(fd.get(), static_cast<off_t>(da)) == 0 ? Errore{} : Errore::di_sistema(errno);
      if (!e) e = sincronizza(fd.get());
      if (e) {
        segnala(elenco, "scrittura non riuscita: " + motivo(e) + "; niente \x8A stato cambiato");
        return Esito::presto();
      }
    }
    if (const Errore e = sincronizza_cartella(nome)) {
      segnala(nome, "scrittura non riuscita: " + motivo(e) + "; niente \x8A stato cambiato");
      return Esito::presto();
    }
    elenco_annullo_ = std::move(fd);
    const std::string conto = "c'\x8A gi\x85 l'annullamento di un'applicazione interrotta (" +
                              std::to_string(annotate_.size()) + " file): la completo";
    std::printf("%s: %s\n", name_with_control_glyphs(nome).c_str(), cp437_text_utf8(conto).c_str());
    std::fflush(stdout);
    return Esito::prosegue();
  }

  // How to go back with the undo tree, after `prima` (a sentence that
  // ends in "tornare").
  void torna_indietro(const char* prima = "Per tornare") {
    std::fprintf(stderr, "%s%s --albero %s %s\n", cp437_text_utf8(std::string(prima) + " all'albero di prima: ").c_str(),
                 kNome, name_with_control_glyphs(comando_.annulla).c_str(),
                 name_with_control_glyphs(comando_.bersaglio).c_str());
  }

  // The entry in the undo list, on the disk, before its file changes: the
  // undo code it names is there already.
  bool annota(const Voce& v) {
    if (annotate_.count(v.percorso) > 0) return true;
    const std::string riga = scrivi_riga_albero(RigaAlbero{Scarto::diverso, v.percorso, v.record, 0, {}});
    Errore e;
    if (const int n = write_all(fs_, elenco_annullo_.get(), riga.data(), riga.size())) e = Errore::di_sistema(n);
    if (!e) e = sincronizza(elenco_annullo_.get());
    if (e) {
      segnala(unisci(comando_.annulla, kElenco), "scrittura non riuscita: " + motivo(e));
      return false;
    }
    annotate_.insert(v.percorso);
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
    for (auto it = voci_.rbegin(); it != voci_.rend(); ++it) {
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
            segnala(c.annulla, "creazione non riuscita: " + motivo(e));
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
            segnala(*link, "\x8A un collegamento simbolico: non lo seguo");
          }
        }
        stato = stato_uscita::kPresto;
        break;
      }
      ++fatti;
    }
    if (const int e = elenco_annullo_.close(); e != 0 && e != EINTR && stato == stato_uscita::kFatto) {
      segnala(unisci(comando_.annulla, kElenco), "scrittura non riuscita: " + motivo(Errore::di_sistema(e)));
      stato = stato_uscita::kPresto;
    }
    if (stato != stato_uscita::kFatto) {
      segnala(comando_.bersaglio, "corretti " + std::to_string(fatti) + " file su " + std::to_string(voci_.size()));
      if (!comando_.annulla.empty()) torna_indietro("Per finire, ripetere lo stesso comando; per tornare");
      return stato;
    }
    if (altre_ > 0) {
      segnala(comando_.bersaglio, std::to_string(altre_) + (altre_ == 1 ? " voce" : " voci") +
                                      " dell'elenco (file solo in un albero, grandezze o tipi diversi, errori) "
                                      "non si correggono con un codice: restano come sono");
    }
    return stato_uscita::kFatto;
  }

  const Comando& comando_;
  ConfinedFileSystem fs_;
  const bool verifica_;
  const int guaio_;
  std::vector<Voce> voci_;
  std::size_t altre_ = 0;  // lines of the list that are not `diverso`
  FileDescriptor elenco_annullo_;   // the undo list, written line by line
  std::set<std::string> annotate_;  // the paths it holds
};

}  // namespace

int applica_albero(const Comando& comando, FileSystem& file_system) {
  return ApplicaAlbero(comando, file_system).esegui();
}

}  // namespace pelvaro
