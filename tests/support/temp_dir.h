#pragma once
// Scratch directories for tests, removed with all they hold when they go.

#include <string>
#include <string_view>
#include <vector>

namespace pelvaro::test {

// A fresh directory under the system's temporary directory.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const;
  void write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

// A scratch directory made the current directory while it lives, for code
// that names its files relative to it.
class TempDir : public ScratchDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& nome) const { return file(nome); }

 private:
  std::string precedente_;
};

void scrivi(const std::string& percorso, const std::string& dati);
std::string leggi(const std::string& percorso);
bool esiste(const std::string& percorso);
// The hidden names in a directory (a temporary file left behind), sorted.
std::vector<std::string> nomi_nascosti(const std::string& cartella = ".");

}  // namespace pelvaro::test
