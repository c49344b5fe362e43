#pragma once
// A scratch directory for one test, made the current directory while it lives.

#include <cstdint>
#include <string>
#include <vector>

namespace pelvaro::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return percorso_; }
  std::string operator/(const std::string& nome) const { return percorso_ + "/" + nome; }

 private:
  std::string percorso_;
  std::string precedente_;
};

void scrivi(const std::string& percorso, const std::string& dati);
std::string leggi(const std::string& percorso);
bool esiste(const std::string& percorso);

}  // namespace pelvaro::test
