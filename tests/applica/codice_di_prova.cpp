/*
 * Turns Correzione lists into code file bytes and back by way of Slot values.
 */
#include "codice_di_prova.h"

#include <stdexcept>

#include "support/formato_codice.h"

namespace pelvaro::test {

std::string codice_di_prova(const std::vector<Correzione>& record, bool fine) {
  std::vector<Slot> slot;
  for (const Correzione& c : record) slot.push_back({static_cast<std::int64_t>(c.posizione), c.valore});
  std::string out = file_codice_di(slot);
  // The last byte is the 0xFE end mark.
  if (!fine) out.pop_back();
  return out;
}

std::vector<Correzione> record_di_prova(const std::string& codice) {
  std::size_t blocchi = codice.size();
  // 361 bytes ending in 0xFE count as 360; an empty string has remainder 0, so back() is not
  // reached for it.
  if (blocchi % 360 == 1 && codice.back() == '\xFE') --blocchi;
  if (blocchi % 360 != 0) throw std::runtime_error("tail");
  std::vector<Correzione> out;
  for (const Slot& s : leggi_slot_di(std::string_view(codice).substr(0, blocchi))) {
    if (s == Slot::riempitivo()) continue;
    if (s == Slot::malformato()) throw std::runtime_error("slot");
    out.push_back({static_cast<std::uint64_t>(s.posizione), static_cast<std::uint8_t>(s.valore)});
  }
  return out;
}

}  // namespace pelvaro::test
