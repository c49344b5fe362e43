/*
 * Gathers records in a table of thirty and writes each full table as one block. aggiungi only
 * reports that the table is full: the caller must then call svuota before adding more. slot takes
 * finished slots and empties the table itself, and chiudi writes the last block and the end byte.
 */
#include "code/scrittore_codice.h"

#include <algorithm>

namespace pelvaro {
std::array<std::uint8_t, kByteBlocco> ScrittoreCodice::blocco(const Codice& tabella) {
  std::array<std::uint8_t, kByteBlocco> out;
  const int n = std::clamp(tabella.codattuale, 0, kRecordTabella);
  for (int r = 0; r < n; ++r) {
    const Record& record = tabella.codice[static_cast<std::size_t>(r)];
    std::uint8_t* slot = out.data() + kByteSlot * static_cast<std::size_t>(r);
    slot[0] = '-';
    for (std::size_t k = 0; k < 7; ++k) slot[1 + k] = record.byte[6 - k];
    std::copy(kCodaSlot[record.byte[7]].begin(), kCodaSlot[record.byte[7]].end(), slot + 8);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(kByteSlot * static_cast<std::size_t>(n)), out.end(), kRiempitivo);
  return out;
}

bool ScrittoreCodice::aggiungi(std::int64_t posizione, std::uint8_t valore) {
  converti(tabella_, posizione, valore, tabella_.codattuale);
  // Past a full table converti would ignore the record while the count still rose.
  return ++tabella_.codattuale == kRecordTabella;
}

void ScrittoreCodice::svuota(Uscita& uscita) {
  // An empty table still gives a block, all filler, so chiudi always puts a block before the end
  // byte, as LettoreCodice requires.
  const auto dati = blocco(tabella_);
  uscita.scrivi(dati.data(), dati.size());
  azzeracodice(tabella_);
}

void ScrittoreCodice::chiudi(Uscita& uscita) {
  svuota(uscita);
  uscita.scrivi(&kByteFine, 1);
}

void ScrittoreCodice::slot(const std::uint8_t* slot, std::size_t quanti, Uscita& uscita) {
  Codice& t = tabella_;
  std::size_t d = 0;
  const auto al_codice = [&] {
    t.codice[static_cast<std::size_t>(t.codattuale)] = record_dello_slot(slot + d * kByteSlot);
    ++d;
    if (++t.codattuale == kRecordTabella) svuota(uscita);
  };
  while (t.codattuale != 0 && d < quanti) al_codice();
  // The table is empty: whole tables are the blocks of their slots.
  const std::size_t intere = (quanti - d) / kRecordTabella * kRecordTabella;
  // With 5 records held and 70 slots given, 25 complete the table, 30 are written straight from
  // the input, and 15 stay in the table.
  if (intere > 0) {
    uscita.scrivi(slot + d * kByteSlot, intere * kByteSlot);
    d += intere;
  }
  while (d < quanti) al_codice();
}

}  // namespace pelvaro
