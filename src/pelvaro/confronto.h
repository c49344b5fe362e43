#pragma once
// The comparison of one pair as the program shows it: the screen, the
// question, the keys and the code, from the block engine's events.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "code/scrittore_codice.h"
#include "engine/eventi_motore.h"
#include "engine/motore_blocchi.h"
#include "pelvaro/esecuzione.h"
#include "platform/background_writer.h"

namespace pelvaro {

// The clock is read (and the keys looked at) at the first pass and then
// every this many, whichever way the bytes in between were compared.
inline constexpr std::int64_t kPassoTasti = 1024 * 1024;
// Whatever the engine skips, the keys go as the per-byte loop takes them:
// each pass reads one waiting code (two for an extended key), and an Esc
// ends the comparison after the pass that reads it. The block engine
// passes over bytes by the block and says only how many passes went by;
// the keys are looked at now and then, and then read as the passes since
// would have read them.

// The program's side of the comparison of one pair: what the block engine
// reports it draws, asks and records, as the per-byte loop would.
class Confronto : private EventiMotore {
 public:
  explicit Confronto(Esecuzione& esecuzione)
      : es_(esecuzione),
        motore_(esecuzione.pool, esecuzione.file_system, esecuzione.primo, esecuzione.secondo),
        codice_(esecuzione.codice),
        uscita_(*this) {}

  // Readies the blocks and the clock for a new pair. A pair found equal
  // ahead (directory mode) is not read again: its bytes all agree.
  void inizia(bool gia_uguale = false);

  // Compares until the inputs end, the user ends it, or (print mode) the
  // table fills; the fault that ended it early, if any. Runs of equal bytes
  // with nothing to show are skipped a block at a time, and a large pair is
  // read ahead by a pool of threads; the screen, the code and the answers
  // come out as from one pass per byte pair.
  std::optional<ErroreConfronto> confronta();

  // Threads that read ahead: 0 one per core (for pairs worth it), 1 none,
  // more that many whatever the pair.
  void imposta_lavoratori(unsigned n) { es_.lavoratori = n; }

  // One pass over the next byte pair, with every step of the per-byte loop.
  // Without `tasti` the pass reads no key (but still shows the screen at
  // its times): the caller checks the keys itself.
  void passo_singolo(bool tasti = true);

  // The loop may take another pass.
  bool in_corso() override;
  // The read fault met so far, if any.
  const std::optional<ErroreConfronto>& errore() const { return errore_; }
  Esecuzione& esecuzione() { return es_; }

 private:
  Orizzonte orizzonte() override;
  bool passo(std::int64_t posizione, std::uint8_t byte1, std::uint8_t byte2) override;
  void uguali(std::int64_t posizione, std::uint8_t byte) override;
  void raffica(std::int64_t posizione, std::int64_t differenze, std::uint8_t byte1, std::uint8_t byte2) override;
  void slot(const std::uint8_t* slot, std::size_t quanti) override;
  bool attesa() override;
  void fine(const std::optional<ErroreConfronto>& errore) override;

  bool tabelle_intere() const;
  void tabella_piena();
  void scrivi_codice(const std::uint8_t* dati, std::size_t n);
  void domanda();
  bool guarda_tasti(bool tasti);
  void controllo_tasti(bool tasti);
  void leggi_tasti();
  void tasto_in_sosta();

  Esecuzione& es_;
  MotoreBlocchi motore_;
  ScrittoreCodice codice_;  // into the run's table
  // The code's bytes: to the thread below when there is one, else to the
  // code file.
  struct Uscita final : ScrittoreCodice::Uscita {
    explicit Uscita(Confronto& c) : confronto(c) {}
    void scrivi(const std::uint8_t* dati, std::size_t n) override { confronto.scrivi_codice(dati, n); }
    Confronto& confronto;
  } uscita_;
  // With the readers in save mode, the thread that writes the code while
  // the comparison goes on; done with before the comparison returns.
  std::unique_ptr<BackgroundWriter> scrittore_;
  bool tasti_ = true;           // the pass under way reads its keys
  double ultimo_controllo_ = 0; // clock at the last keyboard poll
  std::int64_t tasti_fino_ = 0; // the passes up to here have read their keys
  std::int64_t riporto_ = 0;    // passes of the pair before whose keys are still to be read
  bool tasto_in_attesa_ = false; // a key waited still at the last look: the next pass reads it
  bool guardati_ = false;        // the keys were looked at once in this run
  std::optional<ErroreConfronto> errore_;
};

// The engine as the run calls it: the block engine, or in tests a plain
// per-byte loop to check it against.
using Motore = std::optional<ErroreConfronto> (*)(Confronto&);
std::optional<ErroreConfronto> confronta(Confronto& confronto);

}  // namespace pelvaro
