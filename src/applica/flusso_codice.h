#pragma once
// A code file read from start to end in pieces of a fixed size, its records
// handed out one at a time as the reader checks them. Memory does not grow
// with the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "code/lettore_codice.h"
#include "platform/errore.h"
#include "platform/files.h"

namespace pelvaro {

class FlussoCodice {
 public:
  // Positions above limite are faults (the size of the target).
  explicit FlussoCodice(FileSystem& file_system, std::uint64_t limite = kSenzaLimite, std::size_t pezzo = kPezzoCodice);
  explicit FlussoCodice(std::uint64_t limite = kSenzaLimite, std::size_t pezzo = kPezzoCodice)
      : FlussoCodice(real_file_system(), limite, pezzo) {}

  Errore apri(const std::string& percorso);
  // A limit known only once the file is open; before the first record.
  void limita(std::uint64_t limite) { lettore_ = LettoreCodice(limite); }

  // The next record, or nothing: at the end of the file, at a read error
  // or at the first fault. The records before a fault are handed out.
  std::optional<Correzione> prossima() {
    if (indice_ < correzioni_.size()) return correzioni_[indice_++];
    return riempi() ? std::optional<Correzione>(correzioni_[indice_++]) : std::nullopt;
  }

  // Once prossima() has given nothing: the file was read to its end and is sound.
  bool integro() const { return !errore_ && lettore_.valido(); }
  const Errore& errore() const { return errore_; }
  const std::optional<Guasto>& guasto() const { return lettore_.guasto(); }

  std::uint64_t byte_letti() const { return lettore_.byte_letti(); }
  std::uint64_t record_letti() const { return lettore_.record_letti(); }
  std::uint64_t grandezza() const { return file_.size(); }
  FileIdentity identita() const { return file_.identity(); }
  void chiudi() { file_.close(); }

 private:
  // Reads pieces until one yields a record: false at the end or a failure.
  bool riempi();

  InputFile file_;
  LettoreCodice lettore_;
  std::vector<std::uint8_t> pezzo_;
  std::vector<Correzione> correzioni_;
  std::size_t indice_ = 0;
  Errore errore_;
  bool finito_ = false;
};

}  // namespace pelvaro
