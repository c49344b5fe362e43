/*
 * Opens the pair in order, stopping at the first file that fails, and takes the smaller and larger
 * size as the comparison's bounds.
 */
#include "vedi/coppia.h"

#include <algorithm>

namespace pelvaro {

int Coppia::apri(const std::string& nome1, const std::string& nome2) {
  nome1_ = nome1;
  nome2_ = nome2;
  if ((errore_ = uno_.open(nome1, true))) return 1;
  if ((errore_ = due_.open(nome2, true))) return 2;
  return 0;
}

std::uint64_t Coppia::comune() const { return std::min(uno_.size(), due_.size()); }
std::uint64_t Coppia::massima() const { return std::max(uno_.size(), due_.size()); }

}  // namespace pelvaro
