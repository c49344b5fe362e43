#include "pelvaro/albero.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <set>

#include "code/blocco.h"
#include "code/codice.h"
#include "code/riga_albero.h"
#include "code/scrittore_codice.h"
#include "engine/first_difference.h"
#include "engine/pair_reader.h"
#include "pelvaro/esecuzione.h"
#include "pelvaro/messaggi.h"
#include "pelvaro/progresso.h"
#include "pelvaro/visita_albero.h"
#include "platform/atomic_file.h"
#include "platform/cp437.h"
#include "platform/esito.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/lingua.h"
#include "platform/tree_root.h"
#include "screen/celle.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr auto kAttesaBlocco = std::chrono::milliseconds(5);
// Keys and the screen are looked at this often, however small the pairs.
constexpr double kIntervalloTasti = 0.01;
// Lines of the list kept for the report on the screen; the rest are in
// the list file, or on standard output.
constexpr std::size_t kRigheSulloSchermo = 10000;
constexpr std::string_view kDomanda =
    "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?\n";

struct Conti {
  std::int64_t coppie = 0;        // pairs of ordinary files compared to their end
  std::int64_t diverse = 0;       // entries of the list
  std::int64_t solo_primo = 0;
  std::int64_t solo_secondo = 0;
  std::int64_t errori = 0;
  std::int64_t cambiate = 0;      // pairs with a file that changed while it was read
  std::int64_t codici = 0;        // code files written
  std::int64_t differenze = 0;    // bytes, over all pairs
};

std::string motivo_testo(const Errore& e) { return cp437_text_utf8(motivo_errore(e)); }

std::string motivo_lato(bool primo, const Errore& e) {
  const std::string lato = primo ? "primo albero: " : "secondo albero: ";
  if (e.causa == Causa::cambiato) return lato + motivo_testo(e) + " durante il confronto";
  return lato + motivo_testo(e);
}

std::int64_t nanosecondi(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// One look at an open file of a pair once its bytes are read: nothing when
// it is still the file the walk saw, as the walk saw it (its identity, size
// and times); Causa::cambiato when anything moved, however its bytes were
// changed meanwhile, or the system's error.
Errore come_visto(FileSystem& fs, int fd, const LatoVoce& lato) {
  struct stat st {};
  if (fs.fstat(fd, st) != 0) return Errore::di_sistema(errno);
  const bool uguale = static_cast<std::uint64_t>(st.st_dev) == lato.dispositivo &&
                      static_cast<std::uint64_t>(st.st_ino) == lato.inode &&
                      static_cast<std::uint64_t>(st.st_size) == lato.grandezza &&
                      nanosecondi(st.st_mtim) == lato.mtime_ns && nanosecondi(st.st_ctim) == lato.ctime_ns;
  return uguale ? Errore{} : Errore{Causa::cambiato};
}

TipoVoce tipo_di(Genere genere) {
  switch (genere) {
    case Genere::file: return TipoVoce::file;
    case Genere::cartella: return TipoVoce::directory;
    case Genere::collegamento: return TipoVoce::collegamento;
    case Genere::altro: return TipoVoce::altro;
    case Genere::assente: break;
  }
  return TipoVoce::ignoto;
}

// What a run of ours leaves in a code directory, and only that: every
// entry is a code, a temporary file, a directory of such entries or (at
// the top) the list or the mark of a run not ended. Post-order, the mark
// last. False, with the first other entry in `estraneo` (or the error),
// when it holds something else: then nothing may be taken away.
bool resti_di_una_corsa(FileSystem& fs, const std::string& cartella, bool cima, std::vector<std::pair<std::string, bool>>& resti,
                        std::string& estraneo, Errore& errore) {
  const std::optional<std::vector<std::string>> nomi = fs.list(cartella);
  if (!nomi) {
    errore = Errore::di_sistema(errno);
    estraneo = cartella;
    return false;
  }
  bool segno = false;
  for (const std::string& nome : *nomi) {
    const std::string percorso = cartella + "/" + nome;
    struct stat st {};
    if (fs.lstat(percorso, st) != 0) {
      errore = Errore::di_sistema(errno);
      estraneo = percorso;
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      if (!resti_di_una_corsa(fs, percorso, false, resti, estraneo, errore)) return false;
      resti.emplace_back(percorso, true);
      continue;
    }
    const bool nostro = S_ISREG(st.st_mode) &&
                        (nome.ends_with(kEstensioneCodice) || nome.starts_with(kTemporaryPrefix) ||
                         (cima && (nome == kNomeElenco || nome == kNomeInCorso)));
    if (!nostro) {
      estraneo = percorso;
      return false;
    }
    if (cima && nome == kNomeInCorso) {
      segno = true;
    } else {
      resti.emplace_back(percorso, false);
    }
  }
  if (segno) resti.emplace_back(cartella + "/" + kNomeInCorso, false);
  return true;
}

std::string conto(std::string_view etichetta, std::int64_t n) { return std::string(etichetta) + std::to_string(n); }

class Albero {
 public:
  Albero(const std::vector<std::string>& nomi, Console& console, const Opzioni& opzioni, FileSystem& file_system,
         const UscitaElenco& uscita)
      : es_(console, file_system, nomi, opzioni), uscita_(uscita), elenco_(file_system),
        comunque_(opzioni.senza_fermate) {}

  int esegui() {
    const Esito e = corsa();
    const int stato = e.stato();
    // A file that changed while it was read voids its pair's comparison,
    // as it voids file mode's: the run goes on, but ends as file mode does.
    if (!es_.opzioni.esito) return stato == stato_uscita::kFatto && conti_.cambiate > 0 ? stato_uscita::kPresto : stato;
    if (stato != stato_uscita::kFatto) return stato_uscita::kGuaio;
    // As for one pair: trees that were seen to differ differ, however the
    // run ended; equality is never claimed for entries not compared.
    if (conti_.errori > 0 || uscita_fallita_) return stato_uscita::kGuaio;
    if (conti_.diverse > 0) return stato_uscita::kDiversi;
    return interrotto_ ? stato_uscita::kGuaio : stato_uscita::kUguali;
  }

 private:
  Esito corsa() {
    puliscischermo(es_.schermo);
    const std::size_t n = es_.argomenti.size();
    if (n < 2) {
      messaggio(es_, tr("Non mi hai detto tutto...\n"));
      return Esito::presto();
    }
    if (n > 3) {
      messaggio(es_, tr("Con --albero: due directory e, se vuoi, la directory in cui salvare i codici.\n"));
      return Esito::presto();
    }
    for (int k = 0; k < 2; ++k) {
      if (const Esito e = radice(es_.argomenti[static_cast<std::size_t>(k)], k == 0); !e.continua()) return e;
    }
    VisitaAlbero visita(es_.file_system, es_.argomenti[0], es_.argomenti[1]);
    for (int k = 0; k < 2; ++k) {
      const LatoVoce& lato = k == 0 ? visita.radici().primo : visita.radici().secondo;
      if (lato.errore) {
        messaggio_nome_a(es_, cella::kMessaggio, tr("Impossibile leggere la directory '"), es_.argomenti[static_cast<std::size_t>(k)],
                         "'.\n", con_motivo(lato.errore), kCiano);
        return Esito::presto();
      }
    }
    if (n == 3) {
      if (const Esito e = prepara_codici(es_.argomenti[2]); !e.continua()) return e;
    }
    disegnaschermo(es_);
    if (!uscita_) misura();
    es_.filedes1.grandezza = totale_;
    imposta_passo(es_);
    // The first estimate's interval runs from here, as a pair's does.
    const double adesso = es_.console.now();
    es_.stato.ultimasec = static_cast<std::int64_t>(std::floor(adesso));
    ultimo_controllo_ = adesso;
    scrivi_conti();
    while (!interrotto_) {
      std::optional<VoceAlbero> voce = visita.prossima();
      if (!voce) break;
      confronta_voce(visita, *voce);
      guarda_tasti();
    }
    return fine();
  }

  Esito radice(const std::string& nome, bool primo) {
    struct stat st {};
    if (es_.file_system.stat(nome, st) != 0) {
      messaggio_nome_a(es_, cella::kMessaggio, primo ? tr("Impossibile aprire la prima directory '") : tr("Impossibile aprire la seconda directory '"),
                       nome, "'.\n", con_motivo(Errore::di_sistema(errno)), kCiano);
      return Esito::presto();
    }
    if (!S_ISDIR(st.st_mode)) {
      messaggio_nome_a(es_, cella::kMessaggio, "'", nome, tr("' non \x8A una directory.\n"),
                       tr("Con --albero si confrontano due directory.\n"), kCiano);
      return Esito::presto();
    }
    return Esito::prosegue();
  }

  // The code directory: made new, or one that is there and empty, or one
  // that holds only what a run of ours that did not end left there (the
  // mark of it, codes, a list), which is emptied first. Never inside one of
  // the trees, where the walk would meet it. Locked until the run ends: a
  // second run on it at once is refused.
  Esito prepara_codici(const std::string& nome) {
    FileSystem& fs = es_.file_system;
    codici_ = nome;
    struct stat st {};
    const bool esiste = fs.lstat(nome, st) == 0;
    if (esiste && !S_ISDIR(st.st_mode)) return non_vuota(nome);
    const std::size_t barra = nome.find_last_of('/');
    const std::string genitore = barra == std::string::npos ? "." : barra == 0 ? "/" : nome.substr(0, barra);
    const std::optional<std::string> dove = fs.realpath(genitore);
    if (!dove) {
      messaggio_nome_a(es_, cella::kMessaggio, tr("Impossibile creare la directory dei codici '"), nome, "'.\n",
                       con_motivo(Errore::di_sistema(errno)), kCiano);
      return Esito::presto();
    }
    const std::string assoluto =
        (*dove == "/" ? "" : *dove) + "/" + (barra == std::string::npos ? nome : nome.substr(barra + 1));
    for (const std::string& albero : {es_.argomenti[0], es_.argomenti[1]}) {
      const std::optional<std::string> radice = fs.realpath(albero);
      if (radice && (assoluto == *radice || assoluto.starts_with(*radice == "/" ? "/" : *radice + "/"))) {
        messaggio_nome_a(es_, cella::kMessaggio, tr("La directory dei codici '"), nome, tr("' sta dentro uno degli alberi.\n"),
                         tr("Scegli una directory fuori da entrambi.\n"), kCiano);
        return Esito::presto();
      }
    }
    if (!esiste && fs.mkdir(nome, 0777) != 0 && errno != EEXIST) {
      messaggio_nome_a(es_, cella::kMessaggio, tr("Impossibile creare la directory dei codici '"), nome, "'.\n",
                       con_motivo(Errore::di_sistema(errno)), kCiano);
      return Esito::presto();
    }
    codici_fd_ = FileDescriptor(fs.open(nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!codici_fd_.valid()) {
      if (errno == ENOTDIR || errno == ELOOP) return non_vuota(nome);
      messaggio_nome_a(es_, cella::kMessaggio, tr("Impossibile aprire la directory dei codici '"), nome, "'.\n",
                       con_motivo(Errore::di_sistema(errno)), kCiano);
      return Esito::presto();
    }
    if (fs.flock(codici_fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        messaggio_nome_a(es_, cella::kMessaggio, tr("La directory dei codici '"), nome, tr("' \x8A in uso da un altro confronto.\n"),
                         tr("Aspetta che finisca, o dai il nome di un'altra directory.\n"), kCiano);
      } else {
        messaggio_nome_a(es_, cella::kMessaggio, tr("Impossibile riservare la directory dei codici '"), nome, "'.\n",
                         con_motivo(Errore::di_sistema(errno)), kCiano);
      }
      return Esito::presto();
    }
    // Looked at only now, under the lock: what another run did before it
    // is seen here.
    const std::optional<std::vector<std::string>> dentro = fs.list(nome);
    if (!dentro) {
      messaggio_nome_a(es_, cella::kMessaggio, tr("Impossibile leggere la directory dei codici '"), nome, "'.\n",
                       con_motivo(Errore::di_sistema(errno)), kCiano);
      return Esito::presto();
    }
    if (!dentro->empty()) {
      if (std::find(dentro->begin(), dentro->end(), kNomeInCorso) == dentro->end()) return non_vuota(nome);
      std::string estraneo;
      Errore errore;
      if (!svuota_codici(estraneo, errore)) {
        messaggio_nome_a(es_, cella::kMessaggio, tr("Nella directory dei codici di un confronto non finito c'\x8A '"),
                         estraneo, "'.\n",
                         errore ? con_motivo(errore) : tr("Non \x8A di pelvaro: non tolgo niente. Dai un'altra directory.\n"),
                         kCiano);
        return Esito::presto();
      }
      ripulita_ = true;
    }
    if (const Esito e = segna_in_corso(); !e.continua()) return e;
    if (const Errore e = elenco_.open_new(codici_ + "/" + kNomeElenco)) {
      messaggio_codice(es_, cella::kMessaggio, "creare", codici_ + "/" + kNomeElenco, e);
      return Esito::presto();
    }
    return Esito::prosegue();
  }

  Esito non_vuota(const std::string& nome) {
    messaggio_nome_a(es_, cella::kMessaggio, tr("La directory dei codici '"), nome, tr("' esiste gi\x85 e non \x8A vuota.\n"),
                     tr("Dai il nome di una directory nuova (o vuota).\n"), kCiano);
    return Esito::presto();
  }

  // The mark of a run not ended, on the disk before any code: whatever
  // ends this run, the same command finds it and starts afresh.
  Esito segna_in_corso() {
    FileSystem& fs = es_.file_system;
    const std::string segno = codici_ + "/" + kNomeInCorso;
    FileDescriptor fd(fs.open(segno, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
    Errore errore;
    if (!fd.valid()) {
      errore = Errore::di_sistema(errno);
    } else {
      constexpr std::string_view kTesto = "pelvaro --albero: confronto non finito\n";
      if (const int e = write_all(fs, fd.get(), kTesto.data(), kTesto.size())) errore = Errore::di_sistema(e);
      segnata_ = true;
      if (!errore && fs.fsync(fd.get()) != 0) errore = Errore::di_sistema(errno);
      if (!errore && fs.fsync(codici_fd_.get()) != 0) errore = Errore::di_sistema(errno);
    }
    if (errore) {
      messaggio_codice(es_, cella::kMessaggio, "creare", segno, errore);
      return Esito::presto();
    }
    return Esito::prosegue();
  }

  // Everything a run of ours left in the code directory goes, the mark
  // last; the directory itself stays, empty. False (and nothing taken
  // away) when it holds anything else.
  bool svuota_codici(std::string& estraneo, Errore& errore) {
    FileSystem& fs = es_.file_system;
    std::vector<std::pair<std::string, bool>> resti;
    if (!resti_di_una_corsa(fs, codici_, true, resti, estraneo, errore)) return false;
    for (const auto& [percorso, cartella] : resti) {
      if ((cartella ? fs.rmdir(percorso) : fs.unlink(percorso)) != 0 && errno != ENOENT) {
        errore = Errore::di_sistema(errno);
        estraneo = percorso;
        return false;
      }
    }
    segnata_ = false;
    static_cast<void>(fs.fsync(codici_fd_.get()));
    return true;
  }

  // The bytes the walk will compare: those of every pair of files of one
  // size, so that the track goes over the whole tree.
  void misura() {
    VisitaAlbero visita(es_.file_system, es_.argomenti[0], es_.argomenti[1]);
    while (std::optional<VoceAlbero> voce = visita.prossima()) {
      if (voce->primo.genere == Genere::file && voce->secondo.genere == Genere::file &&
          voce->primo.grandezza == voce->secondo.grandezza) {
        totale_ += voce->primo.grandezza;
      }
      if (guarda_tasti(); interrotto_) return;
    }
  }

  void scrivi_riga(const RigaAlbero& riga) {
    const std::string testo = scrivi_riga_albero(riga);
    if (di_correzione(riga.scarto)) {
      // How to make the second tree into the first: in the list, counted
      // and shown on the screen by the lines they follow.
      if (elenco_.is_open()) elenco_.write(testo.data(), testo.size());
      if (uscita_) {
        trattenute_ += testo;
        if (comunque_) manda_trattenute();
      }
      return;
    }
    ++conti_.diverse;
    if (riga.scarto == Scarto::solo_primo) ++conti_.solo_primo;
    if (riga.scarto == Scarto::solo_secondo) ++conti_.solo_secondo;
    if (riga.scarto == Scarto::errore) ++conti_.errori;
    if (riga.scarto == Scarto::errore && cambiata_) ++conti_.cambiate;
    cambiata_ = false;
    if (elenco_.is_open()) elenco_.write(testo.data(), testo.size());
    if (uscita_) {
      trattenute_ += testo;
      if (comunque_) manda_trattenute();
    }
    if (!uscita_) {
      if (righe_.size() < kRigheSulloSchermo) {
        righe_.push_back(testo);
      } else {
        ++righe_oltre_;
      }
    }
    scrivi_conti();
    if (riga.scarto == Scarto::diverso) fermata();
  }

  // The lines held back go out, once no stop can end the run before its end.
  void manda_trattenute() {
    if (!trattenute_.empty() && !uscita_fallita_ && !uscita_(trattenute_)) uscita_fallita_ = true;
    trattenute_.clear();
  }

  // At each pair that differs, as at each difference of one pair: (c)
  // goes on, (q) goes on without stopping again, (e) ends the run with its
  // report. An input that has ended can give no answer: the run ends early.
  void fermata() {
    if (comunque_) return;
    scrivi_diff(es_);
    spazi(es_.schermo, Tratto{cella::kDomanda.riga, cella::kDomanda.colonna, kColumns - 1}, kCiano);
    locpr(es_.schermo, cella::kDomanda, tr(kDomanda), kRosso);
    cursore(es_.schermo, cella::kDomanda);
    for (;;) {
      const int tasto = es_.console.getch();
      if (tasto == kEndOfInput) {
        senza_risposta_ = true;
        interrotto_ = true;
        return;
      }
      if (tasto == 'c') break;
      if (tasto == 'q') {
        comunque_ = true;
        if (uscita_) manda_trattenute();
        break;
      }
      if (tasto == 'e') {
        interrotto_ = true;
        break;
      }
    }
    scrivi_conti();
  }

  void confronta_voce(const VisitaAlbero& visita, const VoceAlbero& voce) {
    const LatoVoce& a = voce.primo;
    const LatoVoce& b = voce.secondo;
    RigaAlbero riga;
    riga.percorso = voce.percorso;
    if (b.genere == Genere::assente || a.genere == Genere::assente) {
      riga.scarto = b.genere == Genere::assente ? Scarto::solo_primo : Scarto::solo_secondo;
      riga.tipo_primo = tipo_di(a.genere);
      riga.tipo_secondo = tipo_di(b.genere);
      scrivi_riga(riga);
      if (correggi()) correggi_solo(visita, b.genere == Genere::assente ? 0 : 1, voce.percorso);
      return;
    }
    if (a.errore || b.errore) {
      riga.scarto = Scarto::errore;
      riga.motivo = motivo_di(static_cast<bool>(a.errore), a.errore ? a.errore : b.errore);
      return scrivi_riga(riga);
    }
    if (a.genere != b.genere) {
      riga.scarto = Scarto::tipo;
      riga.tipo_primo = tipo_di(a.genere);
      riga.tipo_secondo = tipo_di(b.genere);
      scrivi_riga(riga);
      if (correggi() && a.genere != Genere::altro && b.genere != Genere::altro) {
        correggi_solo(visita, 1, voce.percorso);
        correggi_solo(visita, 0, voce.percorso);
      }
      return;
    }
    if (correggi() && a.modo != b.modo && (a.genere == Genere::file || a.genere == Genere::cartella)) {
      RigaAlbero modo;
      modo.scarto = Scarto::modo;
      modo.percorso = voce.percorso;
      modo.primo = a.modo;
      modo.secondo = b.modo;
      scrivi_riga(modo);
    }
    switch (a.genere) {
      case Genere::cartella:
      case Genere::assente: return;
      case Genere::altro:
        riga.scarto = Scarto::errore;
        riga.motivo = motivo_testo(Errore{Causa::non_ordinario});
        return scrivi_riga(riga);
      case Genere::collegamento: {
        // A link is its text: two links whose texts differ are a line of
        // their own, with no code file, as no code can be applied to a link.
        if (a.bersaglio == b.bersaglio) return;
        riga.scarto = Scarto::collegamento;
        scrivi_riga(riga);
        if (correggi()) {
          correggi_solo(visita, 1, voce.percorso);
          correggi_solo(visita, 0, voce.percorso);
        }
        return;
      }
      case Genere::file: break;
    }
    if (a.grandezza != b.grandezza) {
      riga.scarto = Scarto::grandezza;
      riga.primo = a.grandezza;
      riga.secondo = b.grandezza;
      scrivi_riga(riga);
      if (correggi()) correggi_grandezza(visita, voce);
      return;
    }
    confronta_file(visita, voce, riga);
  }

  // The list says how to make the second tree into the first only when it
  // goes with a code directory, which holds the codes and the contents.
  bool correggi() const { return !codici_.empty(); }

  // An entry only in one tree (lato 0: the first) and, a directory, all it
  // holds, depth first: each entry of the first tree to make (crea, its
  // content saved), each of the second to take away (togli). An entry of
  // neither kind, or one that cannot be read, is an errore line.
  void correggi_solo(const VisitaAlbero& visita, int lato, const std::string& percorso) {
    FileSystem& fs = es_.file_system;
    const std::string nome = lato == 0 ? visita.percorso1(percorso) : visita.percorso2(percorso);
    RigaAlbero riga;
    riga.percorso = percorso;
    riga.scarto = Scarto::errore;
    struct stat st {};
    if (fs.lstat(nome, st) != 0) {
      riga.motivo = motivo_lato(lato == 0, Errore::di_sistema(errno));
      return scrivi_riga(riga);
    }
    const TipoVoce tipo = S_ISREG(st.st_mode)   ? TipoVoce::file
                          : S_ISDIR(st.st_mode) ? TipoVoce::directory
                          : S_ISLNK(st.st_mode) ? TipoVoce::collegamento
                                                : TipoVoce::altro;
    if (tipo == TipoVoce::altro) {
      riga.motivo = cp437_text_utf8(lato == 0 ? "non si crea: non \x8A un file, una directory o un collegamento"
                                              : "non si toglie: non \x8A un file, una directory o un collegamento");
      return scrivi_riga(riga);
    }
    if (lato == 1) {
      riga.scarto = Scarto::togli;
      riga.tipo_secondo = tipo;
      scrivi_riga(riga);
    } else {
      riga.tipo_primo = tipo;
      riga.primo = st.st_mode & 07777;
      if (tipo == TipoVoce::collegamento) {
        std::optional<std::string> testo = fs.readlink(nome);
        if (!testo || testo->empty()) {
          riga.motivo = motivo_lato(true, Errore::di_sistema(testo ? EINVAL : errno));
          return scrivi_riga(riga);
        }
        riga.testo = std::move(*testo);
      }
      if (tipo == TipoVoce::file) {
        riga.secondo = static_cast<std::uint64_t>(st.st_size);
        if (const Errore e = salva_contenuto(percorso, nome, 0, st)) {
          riga.motivo = e.causa == Causa::cambiato ? motivo_lato(true, e) : cp437_text_utf8("contenuto non salvato: " + motivo_errore(e));
          return scrivi_riga(riga);
        }
      }
      riga.scarto = Scarto::crea;
      scrivi_riga(riga);
    }
    if (tipo != TipoVoce::directory) return;
    std::optional<std::vector<std::string>> nomi = fs.list(nome);
    if (!nomi) {
      riga.scarto = Scarto::errore;
      riga.motivo = motivo_lato(lato == 0, Errore::di_sistema(errno));
      return scrivi_riga(riga);
    }
    std::sort(nomi->begin(), nomi->end(), [](const std::string& x, const std::string& y) {
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
      });
    });
    for (const std::string& n : *nomi) correggi_solo(visita, lato, percorso + "/" + n);
  }

  // The bytes of the file `sorgente` from `da` to its end, the file as
  // `visto` saw it, into the contents at the path's place; Causa::cambiato
  // when the file moved meanwhile. Nothing is saved for no bytes.
  Errore salva_contenuto(const std::string& relativo, const std::string& sorgente, std::uint64_t da,
                         const struct stat& visto) {
    FileSystem& fs = es_.file_system;
    LatoVoce lato;
    lato.grandezza = static_cast<std::uint64_t>(visto.st_size);
    lato.mtime_ns = nanosecondi(visto.st_mtim);
    lato.ctime_ns = nanosecondi(visto.st_ctim);
    lato.dispositivo = static_cast<std::uint64_t>(visto.st_dev);
    lato.inode = static_cast<std::uint64_t>(visto.st_ino);
    OpenedFile file = open_regular(sorgente, false, fs);
    if (file.errore) return file.errore;
    if (const Errore e = come_visto(fs, file.fd.get(), lato)) return e;
    if (lato.grandezza <= da) return Errore{};
    const std::string nome = std::string(kNomeContenuti) + "/" + percorso_codice(relativo);
    AtomicFile uscita(fs);
    if (const Errore e = apri_in_codici(uscita, nome)) return e;
    std::vector<char> pezzo(kByteLettura);
    for (std::uint64_t offset = da; offset < lato.grandezza;) {
      const long long n = read_all_at(fs, file.fd.get(), pezzo.data(), pezzo.size(), offset);
      if (n < 0) return Errore::di_sistema(errno);
      if (n == 0) return Errore{Causa::cambiato};
      uscita.write(pezzo.data(), static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
    }
    if (const Errore e = come_visto(fs, file.fd.get(), lato)) return e;
    return conferma(uscita, nome);
  }

  // A file of the code directory under its name, not yet synced: the
  // list's commit syncs all of them at once first.
  Errore conferma(AtomicFile& file, const std::string& nome) {
    const Errore e = file.commit(false);
    if (!e) da_sincronizzare_.push_back(nome);
    return e;
  }

  // The codes and contents named so far, and the directories they are in,
  // on the disk before the list that names them: one syncfs of the code
  // directory's file system, which costs one wait instead of one a file;
  // where the system refuses it, each file and each directory on its way
  // synced one by one.
  Errore sincronizza_codici() {
    if (da_sincronizzare_.empty()) return Errore{};
    FileSystem& fs = es_.file_system;
    if (fs.syncfs(codici_fd_.get()) != 0) {
      // A write the file system could not make is the failure itself: the
      // syncs of each file might not see it again. Only a system without
      // syncfs is synced a file at a time.
      if (errno != ENOSYS && errno != EPERM && errno != EOPNOTSUPP) return Errore::di_sistema(errno);
      std::set<std::string> cartelle{""};  // from the code directory's top; "" is the top
      for (const std::string& nome : da_sincronizzare_) {
        FileDescriptor fd(fs.open(codici_ + "/" + nome, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
        if (!fd.valid()) return Errore::di_sistema(errno);
        if (const Errore e = sincronizza(fd.get())) return e;
        for (std::size_t barra = nome.find('/'); barra != std::string::npos; barra = nome.find('/', barra + 1)) {
          cartelle.insert(nome.substr(0, barra));
        }
      }
      for (const std::string& cartella : cartelle) {
        if (cartella.empty()) {
          if (const Errore e = sincronizza(codici_fd_.get())) return e;
          continue;
        }
        FileDescriptor fd(fs.open(codici_ + "/" + cartella, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd.valid()) return Errore::di_sistema(errno);
        if (const Errore e = sincronizza(fd.get())) return e;
      }
    }
    da_sincronizzare_.clear();
    return Errore{};
  }

  Errore sincronizza(int fd) {
    while (es_.file_system.fsync(fd) != 0) {
      if (errno != EINTR) return Errore::di_sistema(errno);
    }
    return Errore{};
  }

  // A pair of files of different sizes: the code of their common part and
  // the first's bytes past it (when it is the longer), then the lunghezza
  // line; an errore line when either cannot be read whole as the walk saw it.
  void correggi_grandezza(const VisitaAlbero& visita, const VoceAlbero& voce) {
    FileSystem& fs = es_.file_system;
    RigaAlbero riga;
    riga.percorso = voce.percorso;
    riga.scarto = Scarto::errore;
    const std::uint64_t comune = std::min(voce.primo.grandezza, voce.secondo.grandezza);
    OpenedFile f[2];
    for (int k = 0; k < 2; ++k) {
      f[k] = open_regular(k == 0 ? visita.percorso1(voce.percorso) : visita.percorso2(voce.percorso), false, fs);
      Errore e = f[k].errore;
      if (!e) e = come_visto(fs, f[k].fd.get(), k == 0 ? voce.primo : voce.secondo);
      if (e) {
        riga.motivo = motivo_di(k == 0, e);
        return scrivi_riga(riga);
      }
    }
    CodiceCoppia codice(*this, voce.percorso);
    std::vector<std::uint8_t> uno(kByteLettura);
    std::vector<std::uint8_t> due(kByteLettura);
    for (std::uint64_t offset = 0; offset < comune;) {
      const std::size_t quanti = static_cast<std::size_t>(std::min<std::uint64_t>(kByteLettura, comune - offset));
      const long long n1 = read_all_at(fs, f[0].fd.get(), uno.data(), quanti, offset);
      const long long n2 = read_all_at(fs, f[1].fd.get(), due.data(), quanti, offset);
      if (n1 < 0 || n2 < 0 || n1 != static_cast<long long>(quanti) || n2 != static_cast<long long>(quanti)) {
        const bool primo = n1 != static_cast<long long>(quanti);
        riga.motivo = motivo_di(primo, (primo ? n1 : n2) < 0 ? Errore::di_sistema(errno) : Errore{Causa::cambiato});
        return scrivi_riga(riga);
      }
      for_each_difference(uno.data(), due.data(), quanti,
                          [&](std::size_t k) { codice.aggiungi(offset + k + 1, uno[k]); });
      offset += quanti;
    }
    for (int k = 0; k < 2; ++k) {
      if (const Errore e = come_visto(fs, f[k].fd.get(), k == 0 ? voce.primo : voce.secondo)) {
        riga.motivo = motivo_di(k == 0, e);
        return scrivi_riga(riga);
      }
    }
    if (voce.primo.grandezza > comune) {
      struct stat st {};
      Errore e = fs.fstat(f[0].fd.get(), st) == 0 ? Errore{} : Errore::di_sistema(errno);
      if (!e) e = salva_contenuto(voce.percorso, visita.percorso1(voce.percorso), comune, st);
      if (!e && static_cast<std::uint64_t>(st.st_size) != voce.primo.grandezza) e = Errore{Causa::cambiato};
      if (e) {
        riga.motivo = e.causa == Causa::cambiato ? motivo_di(true, e) : cp437_text_utf8("contenuto non salvato: " + motivo_errore(e));
        return scrivi_riga(riga);
      }
    }
    if (const Errore e = codice.chiudi()) {
      riga.motivo = cp437_text_utf8("codice non salvato: " + motivo_errore(e));
      return scrivi_riga(riga);
    }
    if (codice.differenze > 0) ++conti_.codici;
    riga.scarto = Scarto::lunghezza;
    riga.primo = voce.primo.grandezza;
    riga.secondo = voce.secondo.grandezza;
    riga.terzo = codice.differenze;
    scrivi_riga(riga);
  }

  // Where a pair's code file goes (percorso_codice): its directories made
  // on the way.
  Errore apri_codice(AtomicFile& codice, const std::string& relativo) {
    return apri_in_codici(codice, percorso_codice(relativo));
  }

  // A file of the code directory at `nome` (from its top), its directories
  // made on the way.
  Errore apri_in_codici(AtomicFile& codice, const std::string& nome) {
    std::size_t da = 0;
    for (;;) {
      const std::size_t barra = nome.find('/', da);
      if (barra == std::string::npos) break;
      const std::string cartella = codici_ + "/" + nome.substr(0, barra);
      if (es_.file_system.mkdir(cartella, 0777) != 0 && errno != EEXIST) return Errore::di_sistema(errno);
      da = barra + 1;
    }
    return codice.open(codici_ + "/" + nome);
  }

  void mostra_coppia(const std::string& percorso) {
    spazi(es_.schermo, Tratto{cella::kCoppiaAlbero.riga, cella::kCoppiaAlbero.colonna, kColumns - 1}, kCiano);
    locpr_nome(es_.schermo, cella::kCoppiaAlbero, tr("Coppia: "), percorso, "\n", kCiano);
  }

  // A pair's code, made as its differences are found: its file (and the
  // directories on its way) created at the first one.
  class CodiceCoppia {
   public:
    CodiceCoppia(Albero& albero, const std::string& relativo)
        : albero_(albero), relativo_(relativo), file_(albero.es_.file_system) {}

    void aggiungi(std::uint64_t posizione, std::uint8_t valore) {
      ++differenze;
      if (albero_.codici_.empty() || errore) return;
      if (!file_.is_open()) errore = albero_.apri_codice(file_, relativo_);
      if (errore) return;
      ScrittoreCodice scrittore(tabella_);
      ScrittoreCodice::UscitaSu<AtomicFile> uscita(file_);
      if (scrittore.aggiungi(static_cast<std::int64_t>(posizione), valore)) scrittore.svuota(uscita);
    }
    // The last block and the end byte, and the file under its name (synced
    // with the others before the list).
    Errore chiudi() {
      if (albero_.codici_.empty() || errore || differenze == 0) return errore;
      ScrittoreCodice::UscitaSu<AtomicFile> uscita(file_);
      ScrittoreCodice(tabella_).chiudi(uscita);
      errore = albero_.conferma(file_, percorso_codice(relativo_));
      if (errore) file_.discard();
      return errore;
    }

    std::uint64_t differenze = 0;
    Errore errore;

   private:
    Albero& albero_;
    const std::string& relativo_;
    AtomicFile file_;
    Codice tabella_;
  };

  // A pair that fits one read: both files read whole on this thread (one
  // read of a byte more than the size, which also sees a file that grew or
  // was cut) and compared by the engine's loops. Opening and reading take
  // no more calls than any comparison of two small files.
  void confronta_piccola(const VisitaAlbero& visita, const VoceAlbero& voce, RigaAlbero& riga, CodiceCoppia& codice) {
    FileSystem& fs = es_.file_system;
    const std::uint64_t grandezza = voce.primo.grandezza;
    const auto n = static_cast<std::size_t>(grandezza);
    for (std::vector<std::uint8_t>* b : {&piccola1_, &piccola2_}) {
      if (b->size() < n + 1) b->resize(std::max<std::size_t>(n + 1, 4096));
    }
    FileDescriptor fd[2];
    for (int k = 0; k < 2; ++k) {
      // Never through a link, never waiting on a pipe put there since the look.
      fd[k] = FileDescriptor(visita.apri_voce(k, voce.percorso, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
      if (!fd[k].valid()) {
        riga.motivo = motivo_di(k == 0, Errore::di_sistema(errno));
        return scrivi_riga(riga);
      }
      std::uint8_t* dati = (k == 0 ? piccola1_ : piccola2_).data();
      const long long letti = read_all_at(fs, fd[k].get(), dati, n + 1, 0);
      if (letti < 0) {
        riga.motivo = motivo_di(k == 0, Errore::di_sistema(errno));
        return scrivi_riga(riga);
      }
      if (static_cast<std::uint64_t>(letti) != grandezza) {
        riga.motivo = motivo_di(k == 0, Errore{Causa::cambiato});
        return scrivi_riga(riga);
      }
    }
    // Bytes rewritten in place while they were read leave the size as it
    // was, not the times: the pair is no comparison, as in file mode.
    for (int k = 0; k < 2; ++k) {
      if (const Errore e = come_visto(fs, fd[k].get(), k == 0 ? voce.primo : voce.secondo)) {
        riga.motivo = motivo_di(k == 0, e);
        return scrivi_riga(riga);
      }
    }
    const std::uint8_t* uno = piccola1_.data();
    const std::uint8_t* due = piccola2_.data();
    const std::size_t prima = first_difference(uno, due, n);
    if (prima < n) {
      for_each_difference(uno + prima, due + prima, n - prima,
                          [&](std::size_t k) { codice.aggiungi(prima + k + 1, uno[prima + k]); });
    }
    chiudi_coppia(voce, riga, codice);
  }

  // A larger pair on the engine's readers, ahead of this thread on the
  // pool's threads; Esc is looked for between blocks.
  void confronta_grande(const VisitaAlbero& visita, const VoceAlbero& voce, RigaAlbero& riga, CodiceCoppia& codice) {
    FileSystem& fs = es_.file_system;
    const std::uint64_t grandezza = voce.primo.grandezza;
    OpenedFile uno = open_regular(visita.percorso1(voce.percorso), false, fs);
    if (uno.errore) {
      riga.motivo = motivo_di(true, uno.errore);
      return scrivi_riga(riga);
    }
    OpenedFile due = open_regular(visita.percorso2(voce.percorso), false, fs);
    if (due.errore) {
      riga.motivo = motivo_di(false, due.errore);
      return scrivi_riga(riga);
    }
    if (uno.size != grandezza || due.size != grandezza) {
      riga.motivo = motivo_di(uno.size != grandezza, Errore{Causa::cambiato});
      return scrivi_riga(riga);
    }
    PairReader::Settings impostazioni;
    impostazioni.blocks_per_read = 2;
    impostazioni.on_caller = grandezza < kMinimoLavoratori || available_cores() == 1;
    PairReader lettori(es_.pool, fs, uno.fd.get(), due.fd.get(), grandezza, impostazioni, &memoria_);
    const std::uint64_t gia = fatti_;
    for (;;) {
      const PairBlock* b = lettori.next(kAttesaBlocco);
      if (b == nullptr) {
        if (lettori.done()) break;
        if (guarda_tasti(); interrotto_) {
          lettori.cancel();
          return;  // the pair is not in the list: it was not compared to its end
        }
        continue;
      }
      if (b->failed_file != 0) {
        riga.motivo = motivo_di(b->failed_file == 1, b->error);
        conti_.differenze += static_cast<std::int64_t>(codice.differenze);
        return scrivi_riga(riga);
      }
      if (b->equal_prefix < b->length) {
        if (b->differ != nullptr) {
          std::size_t d = 0;
          for_each_difference_bit(b->differ, 0, b->length,
                                  [&](std::size_t k) { codice.aggiungi(b->offset + k + 1, b->differ_first[d++]); });
        } else {
          const std::size_t da = b->equal_prefix;
          for_each_difference(b->first + da, b->second + da, b->length - da,
                              [&](std::size_t k) { codice.aggiungi(b->offset + da + k + 1, b->first[da + k]); });
        }
      }
      const std::uint64_t fin_qui = std::max<std::uint64_t>(b->offset + b->length, b->zeros_until);
      avanza(gia + std::min(fin_qui, grandezza), codice.differenze);
      if (guarda_tasti(); interrotto_) {
        lettori.cancel();
        return;
      }
      if (b->last) break;
    }
    // A file cut, grown or rewritten in place while it was read, or one
    // that is no longer the file the walk saw, is no comparison.
    for (int k = 0; k < 2; ++k) {
      if (const Errore e = come_visto(fs, (k == 0 ? uno : due).fd.get(), k == 0 ? voce.primo : voce.secondo)) {
        riga.motivo = motivo_di(k == 0, e);
        return scrivi_riga(riga);
      }
    }
    chiudi_coppia(voce, riga, codice);
  }

  void chiudi_coppia(const VoceAlbero& voce, RigaAlbero& riga, CodiceCoppia& codice) {
    ++conti_.coppie;
    conti_.differenze += static_cast<std::int64_t>(codice.differenze);
    fatti_ += voce.primo.grandezza;
    avanza(fatti_, 0);
    if (codice.differenze == 0) return scrivi_conti();
    if (const Errore e = codice.chiudi()) {
      riga.motivo = cp437_text_utf8("codice non salvato: " + motivo_errore(e));
      return scrivi_riga(riga);
    }
    if (!codici_.empty()) ++conti_.codici;
    riga.scarto = Scarto::diverso;
    riga.primo = codice.differenze;
    scrivi_riga(riga);
  }

  void confronta_file(const VisitaAlbero& visita, const VoceAlbero& voce, RigaAlbero& riga) {
    mostra_coppia(voce.percorso);
    riga.scarto = Scarto::errore;
    if (!codici_.empty() && voce.primo.grandezza > kPosizioneMassima) {
      riga.motivo = cp437_text_utf8("troppo grande per il codice di correzione");
      return scrivi_riga(riga);
    }
    CodiceCoppia codice(*this, voce.percorso);
    if (voce.primo.grandezza <= kByteLettura) return confronta_piccola(visita, voce, riga, codice);
    confronta_grande(visita, voce, riga, codice);
  }

  // The track and the difference counter, for the bytes of the tree
  // compared so far.
  void avanza(std::uint64_t fatti, std::uint64_t della_coppia) {
    StatoEsecuzione& st = es_.stato;
    st.posizione = static_cast<std::int64_t>(std::min(fatti, std::max<std::uint64_t>(totale_, 1)));
    st.numdiff = conti_.differenze + static_cast<std::int64_t>(della_coppia);
    if (totale_ > 0) aggiornaprogresso(es_);
    raggiungi_diff(st);
  }

  // Why a side of a pair was not compared; a file that changed while it
  // was read is counted when its line is written.
  std::string motivo_di(bool primo, const Errore& e) {
    cambiata_ = e.causa == Causa::cambiato;
    return motivo_lato(primo, e);
  }

  // The counts on their row, or on two (righe_conti), and the report a row
  // lower from then on.
  void scrivi_conti() {
    const int spazio = kColumns - cella::kConteggiAlbero.colonna;
    const std::vector<std::string> righe =
        righe_conti(conti_.coppie, conti_.diverse, conti_.solo_primo, conti_.solo_secondo, spazio);
    if (righe.size() > 1) sotto_ = 1;
    spazi(es_.schermo, Tratto{cella::kConteggiAlbero.riga, cella::kConteggiAlbero.colonna, kColumns - 1}, kCiano);
    if (sotto_ == 0) {
      locpr(es_.schermo, cella::kConteggiAlbero, righe[0] + "\n", kCiano);
      return;
    }
    const Cella seguito = cella::kConteggiAlberoSeguito;
    spazi(es_.schermo, Tratto{seguito.riga, seguito.colonna, kColumns - 1}, kCiano);
    locpr(es_.schermo, cella::kConteggiAlbero, righe[0] + "\n", kCiano);
    locpr(es_.schermo, seguito, righe.back() + "\n", kCiano);
  }

  // A row of the final report: the table's, a row lower when the counts
  // took two.
  Cella rapporto(Cella dove) const { return Cella{dove.riga + sotto_, dove.colonna}; }

  // Every few milliseconds: the screen drawn, and (unless no key may be
  // read) Esc looked for.
  void guarda_tasti() {
    const double adesso = es_.console.now();
    if (adesso - ultimo_controllo_ < kIntervalloTasti) return;
    ultimo_controllo_ = adesso;
    scrivi_diff(es_);
    es_.console.refresh();
    if (es_.opzioni.senza_fermate || !es_.console.kbhit()) return;
    int tasto = es_.console.getch();
    if (tasto == 0) tasto = es_.console.getch();
    if (tasto == kEsc) interrotto_ = true;
  }

  Esito fine() {
    ScreenModel& s = es_.schermo;
    scrivi_diff(es_);
    spazi(s, Tratto{cella::kStima.riga, cella::kStima.colonna, kColumns - 1}, kCiano);
    if (senza_risposta_) {
      elenco_.discard();
      trattenute_.clear();
      messaggio_a(es_, rapporto(cella::kEsito), tr("Non ho potuto leggere la risposta: l'ingresso \x8A finito.\n"),
                  codici_.empty() ? tr("Il confronto non \x8A finito.\n") : fine_codici(), kCiano);
      return Esito::presto();
    }
    // The list is whole on the disk only once all it names is.
    Errore errore_elenco;
    if (elenco_.is_open()) errore_elenco = sincronizza_codici();
    if (errore_elenco) {
      elenco_.discard();
    } else if (elenco_.is_open()) {
      errore_elenco = elenco_.commit(true);
    }
    if (errore_elenco) {
      trattenute_.clear();
      messaggio_codice(es_, rapporto(cella::kEsito), "scrivere", codici_ + "/" + kNomeElenco, errore_elenco);
      const std::string seconda = fine_codici();
      locpr(s, rapporto(cella::kCodice), seconda, kCiano);
      riga_di_fine(es_, seconda);
      return Esito::presto();
    }
    // The list is whole: the mark goes. After Esc it stays, and the same
    // command starts afresh.
    if (segnata_ && !interrotto_) togli_segno();
    if (uscita_) manda_trattenute();
    int dopo = rapporto(cella::kCodice).riga + 1;  // the first row free below the report
    if (interrotto_ && conti_.diverse == 0) {
      locpr(s, rapporto(cella::kEsito), tr("Confronto interrotto: l'elenco ha solo le voci confrontate fin qui.\n"), kCiano);
    } else if (conti_.diverse > 0) {
      const std::array<std::int64_t, 1> valori{conti_.diverse};
      locprnum(s, rapporto(cella::kEsito), tr("Gli alberi sono diversi! Voci diverse:\x7F\n"), kRosso, valori);
    } else {
      locpr(s, rapporto(cella::kEsito), tr("Alberi uguali!\n"), kCiano);
    }
    if (!codici_.empty()) {
      const std::string numero = std::to_string(conti_.codici);
      // The name stands where it stands after the Italian, in either language.
      const std::string italiano = "Codici salvati: " + numero + " file. Elenco nel file:\n";
      const Cella parziale = rapporto(cella::kParziale);
      locpr(s, parziale, tr("Codici salvati: ") + numero + tr(" file. Elenco nel file:\n"), kCiano);
      locpr(s, Cella{parziale.riga, parziale.colonna + lunghezza(italiano) + 1}, " \n", kGrigio);
      s.console_write_name(codici_ + "/" + kNomeElenco);
      s.console_write("\n");
    }
    if (interrotto_ && conti_.diverse > 0) {
      locpr(s, rapporto(cella::kCodice), tr("Confronto interrotto: l'elenco ha solo le voci confrontate fin qui.\n"), kCiano);
    }
    if (conti_.cambiate > 0) {
      const std::array<std::int64_t, 1> valori{conti_.cambiate};
      locprnum(s, Cella{dopo++, cella::kColonnaTesti},
               tr("Coppie cambiate durante il confronto, senza codice: \x7F.\n"), kCiano, valori);
    }
    if (interrotto_ && !codici_.empty()) {
      locpr(s, Cella{dopo++, cella::kColonnaTesti}, tr("Lo stesso comando toglie questi codici e ricomincia da capo.\n"), kCiano);
    } else if (ripulita_) {
      locpr(s, Cella{dopo++, cella::kColonnaTesti}, tr("Prima di cominciare ho tolto i codici di un confronto non finito.\n"),
            kCiano);
    }
    if (!uscita_ && !righe_.empty()) {
      mostra_elenco(std::max(dopo, cella::kRigaElenco + sotto_));  // leaves the cursor at the start of the row below it
    } else {
      s.console_write("\n");
    }
    return Esito::fatto();
  }

  // What became of the code directory when the run ends early: emptied of
  // all it wrote, so that the same command starts afresh; or, where that
  // failed, left with the mark, which the same command finds.
  std::string fine_codici() {
    std::string estraneo;
    Errore errore;
    if (svuota_codici(estraneo, errore)) return tr("Il confronto non \x8A finito: la directory dei codici \x8A di nuovo vuota.\n");
    return tr("Il confronto non \x8A finito: lo stesso comando toglie i codici e ricomincia.\n");
  }

  void togli_segno() {
    if (es_.file_system.unlink(codici_ + "/" + kNomeInCorso) == 0) {
      segnata_ = false;
      static_cast<void>(es_.file_system.fsync(codici_fd_.get()));
    }
  }

  // On the terminal the list goes by pages from row `prima`: a key for the
  // next one, Esc (or an input that ended) leaves the rest. Without stops
  // (-s) there are no pages: what fits below the report is shown, and the
  // number of lines left out, so that the report stays in view.
  void mostra_elenco(int prima) {
    ScreenModel& s = es_.schermo;
    const bool fermate = !es_.opzioni.senza_fermate;
    std::size_t k = 0;
    int riga = prima;
    cursore(s, Cella{riga, 0});
    // Without stops: rows from `prima` to the one above the last, the
    // last of them for the lines left out when not all fit.
    const std::size_t posto = static_cast<std::size_t>(std::max(kRows - 1 - prima, 1));
    const bool tutte = righe_oltre_ == 0 && righe_.size() <= posto;
    const std::size_t mostrate = fermate || tutte ? righe_.size() : std::min(righe_.size(), posto - 1);
    while (k < mostrate) {
      if (riga >= kRows - 1) {
        locpr(s, cella::kRichiestaPagina, tr("-- Un tasto per la pagina seguente, Esc per finire --\n"), kGrigio);
        const int tasto = es_.console.getch();
        if (tasto == kEsc || tasto == kEndOfInput) {
          spazi(s, cella::kUltimaRiga, kCiano);
          cursore(s, Cella{cella::kUltimaRiga.riga, 0});
          return;
        }
        puliscischermo(s);
        riga = 0;
        cursore(s, Cella{0, 0});
      }
      std::string testo = righe_[k++];
      testo.pop_back();
      s.console_write("  ");
      s.console_write_name(testo);
      s.console_write("\n");
      ++riga;
    }
    const std::size_t oltre = righe_.size() - k + righe_oltre_;
    if (oltre == 0) return;
    if (!fermate && !codici_.empty()) {
      s.console_write(tr("  ... e altre ") + std::to_string(oltre) + tr(" righe: tutte nel file "));
      s.console_write_name(codici_ + "/" + kNomeElenco);
      s.console_write("\n");
    } else if (!fermate) {
      s.console_write(tr("  ... e altre ") + std::to_string(oltre) + tr(" righe: senza -s si vedono tutte.\n"));
    } else {
      s.console_write(tr("  ... e altre ") + std::to_string(oltre) + tr(" righe.\n"));
    }
  }

  Esecuzione es_;
  const UscitaElenco& uscita_;
  AtomicFile elenco_;
  std::string codici_;
  // Open on the code directory for the whole run, with the lock that keeps
  // any other run out of it.
  FileDescriptor codici_fd_;
  // Codes and contents under their names (from the code directory's top)
  // that wait for the sync before the list.
  std::vector<std::string> da_sincronizzare_;
  bool ripulita_ = false;  // the leftovers of a run not ended were taken away first
  bool segnata_ = false;   // the mark of a run not ended is in the code directory
  // Off a terminal, the list's lines wait here while a stop may still come
  // that no answer can meet: standard output then has the whole list, the
  // one an Esc left, or nothing.
  std::string trattenute_;
  int sotto_ = 0;  // rows the counts took beyond their own
  ReadBuffers memoria_;  // the readers', kept from pair to pair
  Conti conti_;
  std::uint64_t totale_ = 0;
  std::uint64_t fatti_ = 0;  // bytes of the pairs compared whole
  std::vector<std::uint8_t> piccola1_;  // a small pair's bytes, kept from pair to pair
  std::vector<std::uint8_t> piccola2_;
  bool interrotto_ = false;
  bool comunque_ = false;        // no more stops: (q), or --senza-fermate
  bool senza_risposta_ = false;  // a stop found the input ended
  bool uscita_fallita_ = false;
  bool cambiata_ = false;  // the error line being written is a file that changed while it was read
  double ultimo_controllo_ = 0;
  std::vector<std::string> righe_;
  std::size_t righe_oltre_ = 0;
};

}  // namespace

std::vector<std::string> righe_conti(std::int64_t coppie, std::int64_t diverse, std::int64_t solo_primo,
                                     std::int64_t solo_secondo, int larghezza) {
  std::string prima = conto(tr("Coppie: "), coppie) + conto(tr("  Voci diverse: "), diverse);
  std::string seconda = conto(tr("Solo nel primo: "), solo_primo) + conto(tr("  Solo nel secondo: "), solo_secondo);
  if (static_cast<int>(prima.size() + 2 + seconda.size()) <= larghezza) return {prima + "  " + seconda};
  return {std::move(prima), std::move(seconda)};
}

int esegui_albero(const std::vector<std::string>& nomi, Console& console, const Opzioni& opzioni,
                  FileSystem& file_system, const UscitaElenco& uscita) {
  // Every path below the trees and the code directory is reached from its
  // root one name at a time, never through a link put there meanwhile.
  ConfinedFileSystem confinato(file_system, nomi);
  return Albero(nomi, console, opzioni, confinato, uscita).esegui();
}

}  // namespace pelvaro
