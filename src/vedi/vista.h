#pragma once
// The full-screen view of two files: both files' bytes around the current
// position, the differences highlighted, and the keys that go from one
// difference to the next or the previous, to a position, to the list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "vedi/coppia.h"
#include "vedi/file_codice.h"
#include "vedi/ricerca.h"

namespace pelvaro {

// The smallest terminal the view fits in.
inline constexpr int kColonneMinime = 40;
inline constexpr int kRigheMinime = 10;

// Extended keys by scan code, and the plain keys the view uses besides
// Esc and Enter (platform/console.h).
inline constexpr int kTastoIndietro = 8;
inline constexpr int kScanF1 = 59;
inline constexpr int kScanSu = 72;
inline constexpr int kScanGiu = 80;
inline constexpr int kScanSinistra = 75;
inline constexpr int kScanDestra = 77;
inline constexpr int kScanPagSu = 73;
inline constexpr int kScanPagGiu = 81;
inline constexpr int kScanInizio = 71;
inline constexpr int kScanFine = 79;

// A search that lasts longer than this shows how far it has got.
inline constexpr double kAttesaProgresso = 0.2;

class Vista {
 public:
  // codice may be null: then the differences are the files' own.
  Vista(Console& console, const Coppia& coppia, FileCodice* codice, std::size_t blocco = kBloccoRicerca);

  // Until q or Esc (or the end of input): the exit status.
  int esegui();

  // What the view stands on, for tests.
  std::uint64_t posizione() const { return pos_; }
  int larghezza() const { return larghezza_; }
  bool affiancati() const;

 private:
  // Where a jump lands.
  struct Salto {
    enum class Tipo { trovato, nessuno, interrotto, errore } tipo = Tipo::nessuno;
    std::uint64_t offset = 0;
  };
  enum class Schermata { vista, elenco, aiuto };

  // Runs a search or a count in steps, looking at the keyboard between them
  // and showing how far it got once it lasts: false when Esc stopped it.
  template <typename Lavoro>
  bool a_passi(Lavoro& lavoro, const std::string& cosa, const std::string& fermata);
  Salto cerca(Ricerca ricerca);
  // Where a record looked up in the code leads; a damaged code file is said.
  Salto nel_codice(const std::optional<RecordTrovato>& r);
  Salto avanti(std::uint64_t da);    // the next difference after offset da
  Salto indietro(std::uint64_t da);  // the last one before it
  Salto estremo(bool primo);
  void vai(const Salto& salto, std::optional<std::uint64_t> numero);
  void conta();
  void numera_record();  // numero_ from the code file, at pos_
  void chiedi_posizione();

  // A key: false when the program should end.
  bool tasto_vista(int tasto, bool esteso);
  bool tasto_elenco(int tasto, bool esteso);
  // The next key; extended keys come back with esteso set.
  int leggi_tasto(bool& esteso);

  void impagina();  // the layout for the screen's size
  void segui();     // the first row shown keeps the position in view
  void disegna();
  void disegna_vista();
  void disegna_elenco();
  void disegna_aiuto();
  std::vector<std::string> righe_aiuto() const;  // wrapped to the screen's width
  bool aiuto_seguito();  // to the help's next page; false after the last
  void disegna_piccolo();
  void disegna_stato();
  void riga_file(int riga, int colonna, std::uint64_t inizio, const std::uint8_t* dati,
                 const std::uint8_t* altri, std::size_t presenti, std::size_t presenti_altri);
  std::string riga_elenco(std::uint64_t offset);
  // Bytes of file `quale` at [offset, offset+n): how many there are.
  std::size_t leggi(int quale, std::uint64_t offset, std::uint8_t* dest, std::size_t n);
  bool diversi(std::uint64_t offset);
  void messaggio(const std::string& testo, bool errore = false);
  std::string motivo_lettura(int quale, const Errore& e) const;

  std::size_t righe_elenco() const;
  void elenco_apri();
  void elenco_giu();
  void elenco_su();

  // The threads of the searches; first, so that it goes last.
  ThreadPool pool_;
  Console& console_;
  ScreenModel& schermo_;
  const Coppia& coppia_;
  FileCodice* codice_;
  std::size_t blocco_;

  Schermata schermata_ = Schermata::vista;
  std::uint64_t pos_ = 0;
  std::uint64_t prima_riga_ = 0;
  int larghezza_ = 16;
  int cifre_offset_ = 8;
  int righe_dati_ = 1;  // rows of bytes shown: pairs of rows one above the other
  bool piccolo_ = false;
  bool stretto_ = false;  // under 80 columns: one more status row
  std::optional<std::uint64_t> numero_;  // the difference's number at pos_, when known
  std::optional<std::uint64_t> totale_;  // the number of differences, once counted
  std::string messaggio_;
  bool messaggio_errore_ = false;
  bool fine_input_ = false;

  std::vector<std::uint64_t> voci_;  // the list screen's lines: offsets
  std::size_t scelta_ = 0;
  std::size_t pagina_aiuto_ = 0;
};

}  // namespace pelvaro
