#include "applica/albero.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "applica/applica.h"
#include "applica/messaggi.h"
#include "code/lettore_codice.h"
#include "code/riga_albero.h"
#include "platform/atomic_file.h"
#include "platform/esito.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"

namespace pelvaro {
namespace {

constexpr const char* kElenco = kNomeElenco;
// The list is read in pieces of this size.
constexpr std::size_t kPezzoElenco = 64 * 1024;

struct Voce {
  std::string percorso;
  std::uint64_t record = 0;
};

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
      : comando_(comando), fs_(file_system), verifica_(comando.azione == Azione::verifica), guaio_(stato_uscita::guaio(verifica_)),
        elenco_annullo_(file_system) {}

  int esegui() {
    if (const Esito e = leggi_elenco(); !e.continua()) return e.stato();
    if (const Esito e = controlla(); !e.continua()) return e.stato();
    if (verifica_) return verifica();
    if (const Esito e = prepara_annullo(); !e.continua()) return e.stato();
    return applica_tutti();
  }

 private:
  Esito leggi_elenco() {
    const std::string nome = unisci(comando_.codice, kElenco);
    OpenedFile file = open_regular(nome, false, fs_);
    if (file.errore) {
      segnala(nome, motivo(file.errore));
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
          voci_.push_back(Voce{riga->percorso, riga->primo});
        } else {
          ++altre_;
        }
      }
      resto.erase(0, da);
    }
    if (!resto.empty()) {
      segnala(nome, "l'ultima riga non finisce: l'elenco non \x8A intero");
      return Esito::fine(guaio_);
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
    std::size_t guasti = 0;
    std::vector<Voce> da_applicare;
    for (Voce& v : voci_) {
      const std::string bersaglio = unisci(comando_.bersaglio, v.percorso);
      const std::string codice = unisci(comando_.codice, percorso_codice(v.percorso));
      if (fs_.lstat(bersaglio, st) != 0) {
        segnala(bersaglio, motivo(Errore::di_sistema(errno)));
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
      da_applicare.push_back(std::move(v));
    }
    voci_ = std::move(da_applicare);
    if (guasti > 0) {
      segnala(comando_.bersaglio, "l'albero non corrisponde all'elenco dei codici (" + std::to_string(guasti) +
                                      (guasti == 1 ? " voce" : " voci") + "): niente \x8A stato cambiato");
      return Esito::fine(guaio_);
    }
    return Esito::prosegue();
  }

  bool codice_integro(const std::string& nome, std::uint64_t grandezza, std::uint64_t record) {
    OpenedFile file = open_regular(nome, false, fs_);
    if (file.errore) {
      segnala(nome, motivo(file.errore));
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
      const int s = applica(comando_per(v, Azione::verifica), fs_);
      if (s > stato) stato = s;
    }
    return stato;
  }

  // The undo tree: a new directory (or one that is there and empty).
  Esito prepara_annullo() {
    if (comando_.annulla.empty()) return Esito::prosegue();
    const std::string& nome = comando_.annulla;
    struct stat st {};
    if (fs_.lstat(nome, st) == 0) {
      const std::optional<std::vector<std::string>> dentro = S_ISDIR(st.st_mode) ? fs_.list(nome) : std::nullopt;
      if (!dentro || !dentro->empty()) {
        segnala(nome, "esiste gi\x85 e non \x8A una directory vuota: non la uso; niente \x8A stato cambiato");
        return Esito::presto();
      }
    } else if (fs_.mkdir(nome, 0777) != 0) {
      segnala(nome, "creazione non riuscita: " + motivo(Errore::di_sistema(errno)) + "; niente \x8A stato cambiato");
      return Esito::presto();
    }
    if (const Errore e = elenco_annullo_.open(unisci(nome, kElenco))) {
      segnala(unisci(nome, kElenco), "creazione non riuscita: " + motivo(e) + "; niente \x8A stato cambiato");
      return Esito::presto();
    }
    return Esito::prosegue();
  }

  // The directories of an undo code, made on the way.
  Errore cartelle_annullo(const std::string& relativo) {
    std::size_t da = 0;
    for (;;) {
      const std::size_t barra = relativo.find('/', da);
      if (barra == std::string::npos) return Errore{};
      if (fs_.mkdir(unisci(comando_.annulla, relativo.substr(0, barra)), 0777) != 0 && errno != EEXIST) {
        return Errore::di_sistema(errno);
      }
      da = barra + 1;
    }
  }

  int applica_tutti() {
    std::size_t fatti = 0;
    int stato = stato_uscita::kFatto;
    for (const Voce& v : voci_) {
      Comando c = comando_per(v, Azione::applica);
      if (!comando_.annulla.empty()) {
        c.annulla = unisci(comando_.annulla, percorso_codice(v.percorso));
        if (const Errore e = cartelle_annullo(percorso_codice(v.percorso))) {
          segnala(c.annulla, "creazione non riuscita: " + motivo(e));
          stato = stato_uscita::kPresto;
          break;
        }
      }
      if (applica(c, fs_) != stato_uscita::kFatto) {
        stato = stato_uscita::kPresto;
        break;
      }
      ++fatti;
      // A code found applied already leaves no undo code: nothing to undo there.
      struct stat st {};
      if (!c.annulla.empty() && fs_.lstat(c.annulla, st) == 0) {
        const std::string riga = scrivi_riga_albero(
            RigaAlbero{Scarto::diverso, v.percorso, v.record, 0, {}, TipoVoce::ignoto, TipoVoce::ignoto});
        elenco_annullo_.write(riga.data(), riga.size());
      }
    }
    // The undo list holds the files changed so far, even after a fault:
    // with it the same command on the undo tree gives them back.
    if (elenco_annullo_.is_open()) {
      if (const Errore e = elenco_annullo_.commit(true)) {
        segnala(unisci(comando_.annulla, kElenco), "scrittura non riuscita: " + motivo(e));
        stato = stato_uscita::kPresto;
      }
    }
    if (stato != stato_uscita::kFatto) {
      segnala(comando_.bersaglio, "corretti " + std::to_string(fatti) + " file su " + std::to_string(voci_.size()));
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
  FileSystem& fs_;
  const bool verifica_;
  const int guaio_;
  std::vector<Voce> voci_;
  std::size_t altre_ = 0;  // lines of the list that are not `diverso`
  AtomicFile elenco_annullo_;
};

}  // namespace

int applica_albero(const Comando& comando, FileSystem& file_system) {
  return ApplicaAlbero(comando, file_system).esegui();
}

}  // namespace pelvaro
