#pragma once
// Reads a code file back: an incremental decoder and checker of its bytes.
// It does no I/O of its own: it is fed the file in pieces of any size and
// hands out the records it finds, until the first fault, which it keeps.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelvaro {

// A code file is read in pieces of this size, by every program that reads one.
inline constexpr std::size_t kPezzoCodice = 256 * 1024;

// One correction read from a code file: the byte that goes at a 1-based
// position.
struct Correzione {
  std::uint64_t posizione = 0;
  std::uint8_t valore = 0;
  bool operator==(const Correzione&) const = default;
};

enum class Difetto {
  InizioSlot,            // a slot starts with neither "-" nor 0xFF
  CifraPosizione,        // not a base-62 digit character
  TrattinoValore,        // no "-" between position and value
  CifraValore,           // not a decimal digit
  ValoreTroppoGrande,    // the value would exceed 255
  Riempitivo,            // a filler slot holds a byte other than 0xFF
  RecordDopoRiempitivo,  // a record slot after a filler slot of its block
  FineAMetaBlocco,       // the end byte where no block would start
  FineSenzaBlocchi,      // the end byte before any block
  DopoFine,              // anything after the end byte
  BloccoTroncato,        // the file ends inside a block
  FileVuoto,             // no bytes at all
  PosizioneZero,         // positions count from 1
  PosizioneNonCrescente, // not above the record before it
  PosizioneOltre,        // above the limit the decoder was given
};

// The first fault of a code file. offset is counted from 0: the byte that
// breaks the format, the start of the record slot for a position that is
// out of order or range, the file's length for a file that ends too soon.
struct Guasto {
  Difetto difetto{};
  std::uint64_t offset = 0;
  std::uint64_t posizione = 0;    // position faults: the position read
  std::uint64_t riferimento = 0;  // the position before it, or the limit
  bool operator==(const Guasto&) const = default;
};

// A text in the language the program chose; the caller passes its own, as
// this layer does not choose a language.
using Traduttore = std::string (*)(std::string_view testo);
inline std::string in_italiano(std::string_view testo) { return std::string(testo); }

// What went wrong, as CP437 text (no offset, no file name): each of its
// texts through tr, the Italian as it is by default.
std::string descrizione(const Guasto& guasto, Traduttore tr = in_italiano);

inline constexpr std::uint64_t kSenzaLimite = std::numeric_limits<std::uint64_t>::max();

class LettoreCodice {
 public:
  // Positions above limite are faults (the size of the file they apply to).
  explicit LettoreCodice(std::uint64_t limite = kSenzaLimite) : limite_(limite) {}

  // Decodes the next bytes of the file, appending each record completed
  // to uscita. After a fault it takes nothing more.
  void alimenta(std::span<const std::uint8_t> pezzo, std::vector<Correzione>& uscita);

  // The file is over: a block left incomplete, or no block, is a fault.
  void termina();

  const std::optional<Guasto>& guasto() const { return guasto_; }
  bool valido() const { return terminato_ && !guasto_; }

  std::uint64_t byte_letti() const { return offset_; }
  std::uint64_t record_letti() const { return record_; }
  std::uint64_t blocchi() const { return blocchi_; }
  bool ha_fine() const { return fine_; }  // the end byte was read

 private:
  enum class Slot { Record, Riempitivo };

  // A whole slot at once, taken only when it is complete and sound; any
  // other slot goes byte by byte, which finds the fault and its offset.
  bool slot_intero(const std::uint8_t* p, std::vector<Correzione>& uscita);
  // Returns false at a fault, which it has recorded.
  bool byte(std::uint8_t b, std::vector<Correzione>& uscita);
  void avanza(std::size_t n);
  bool inizio_slot(std::uint8_t b);
  bool fine_posizione();
  bool guasta(Difetto difetto, std::uint64_t offset, std::uint64_t posizione = 0,
              std::uint64_t riferimento = 0);

  std::uint64_t limite_;
  std::uint64_t offset_ = 0;      // bytes taken so far
  std::size_t nel_blocco_ = 0;    // offset inside the current block
  std::uint64_t blocchi_ = 0;     // complete blocks
  std::uint64_t record_ = 0;
  Slot slot_ = Slot::Record;
  bool riempitivo_nel_blocco_ = false;
  bool fine_ = false;
  bool terminato_ = false;
  std::uint64_t posizione_ = 0;   // of the record being read
  unsigned valore_ = 0;
  std::uint64_t precedente_ = 0;  // last position read; 0 before the first
  std::optional<Guasto> guasto_;
};

// Decodes a whole code file held in memory (tests, small files).
struct CodiceLetto {
  std::vector<Correzione> correzioni;
  std::optional<Guasto> guasto;
};
CodiceLetto leggi_codice(std::span<const std::uint8_t> dati, std::uint64_t limite = kSenzaLimite);

}  // namespace pelvaro
