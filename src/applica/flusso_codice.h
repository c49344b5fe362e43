#pragma once
// A code file read from start to end in pieces of a fixed size, its records
// handed out one at a time as the reader checks them. Memory does not grow
// with the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "applica/impronta.h"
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

  // The check pass keeps the digest of every piece it reads; a later pass
  // given them checks each piece against its digest before it decodes it,
  // and at the first piece that differs (or is more, or is missing) hands
  // out nothing more: cambiato() then says so. Before the first record.
  void registra_impronte(const Impronta& impronta) { impronta_ = &impronta; }
  void esigi_impronte(const Impronta& impronta, const std::vector<std::uint64_t>& attese) {
    impronta_ = &impronta;
    attese_ = &attese;
  }
  const std::vector<std::uint64_t>& impronte() const { return impronte_; }
  bool cambiato() const { return cambiato_; }

  // Once prossima() has given nothing: the file was read to its end and is sound.
  bool integro() const { return !errore_ && !cambiato_ && lettore_.valido(); }
  const Errore& errore() const { return errore_; }
  const std::optional<Guasto>& guasto() const { return lettore_.guasto(); }

  std::uint64_t byte_letti() const { return lettore_.byte_letti(); }
  std::uint64_t record_letti() const { return lettore_.record_letti(); }
  std::uint64_t grandezza() const { return file_.size(); }
  FileIdentity identita() const { return file_.identity(); }
  // One look at the open file: Causa::cambiato when its size or its
  // modification time moved since it was opened, or the system's error.
  Errore controlla_invariato() const { return file_.check_unchanged(); }
  void chiudi() { file_.close(); }

 private:
  // Reads pieces until one yields a record: false at the end or a failure.
  bool riempi();
  // Keeps or checks the digest of the piece just read (empty at the end).
  bool impronta_giusta(std::span<const std::uint8_t> letti);

  InputFile file_;
  LettoreCodice lettore_;
  std::vector<std::uint8_t> pezzo_;
  std::vector<Correzione> correzioni_;
  std::size_t indice_ = 0;
  Errore errore_;
  bool finito_ = false;
  const Impronta* impronta_ = nullptr;
  std::vector<std::uint64_t> impronte_;               // kept by the check pass
  const std::vector<std::uint64_t>* attese_ = nullptr;  // to check against
  std::size_t pezzi_ = 0;                             // read so far
  bool cambiato_ = false;
};

}  // namespace pelvaro
