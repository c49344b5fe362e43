#include "codice_di_prova.h"

#include <stdexcept>

namespace pelvaro::test {
namespace {

const std::string kAlfabeto = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string posto(const Correzione& c) {
  std::string cifre(7, '0');
  std::uint64_t p = c.posizione;
  for (int i = 6; i >= 0; --i, p /= 62) cifre[static_cast<std::size_t>(i)] = kAlfabeto[p % 62];
  const unsigned v = c.valore;
  return "-" + cifre + "-" + char('0' + v / 100) + char('0' + v / 10 % 10) + char('0' + v % 10);
}

}  // namespace

std::string codice_di_prova(const std::vector<Correzione>& record, bool fine) {
  std::string out;
  std::size_t nel_blocco = 0;
  for (const Correzione& c : record) {
    out += posto(c);
    if (++nel_blocco == 30) nel_blocco = 0;
  }
  out += std::string(12 * (30 - nel_blocco), '\xFF');
  if (fine) out += '\xFE';
  return out;
}

std::vector<Correzione> record_di_prova(const std::string& codice) {
  std::vector<Correzione> out;
  std::size_t i = 0;
  for (; i + 360 <= codice.size(); i += 360) {
    for (std::size_t s = i; s < i + 360; s += 12) {
      if (codice[s] != '-') continue;
      Correzione c;
      for (std::size_t k = 1; k <= 7; ++k) {
        const auto d = kAlfabeto.find(codice[s + k]);
        if (d == std::string::npos) throw std::runtime_error("digit");
        c.posizione = c.posizione * 62 + d;
      }
      c.valore = static_cast<std::uint8_t>((codice[s + 9] - '0') * 100 + (codice[s + 10] - '0') * 10 +
                                           (codice[s + 11] - '0'));
      out.push_back(c);
    }
  }
  if (i != codice.size() && !(i + 1 == codice.size() && codice[i] == '\xFE')) throw std::runtime_error("tail");
  return out;
}

}  // namespace pelvaro::test
