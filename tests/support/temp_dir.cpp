/*
 * Gives tests a directory of their own and plain helpers to write, read and look for files in it.
 * The constructors throw when setup fails, while the destructors swallow errors, since cleanup
 * must not throw.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <cerrno>
#include <cstring>

namespace pelvaro::test {

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the X's in this buffer, so path_ is taken from it only after the call.
  std::string modello = (std::filesystem::temp_directory_path() / "pelvaro-test-XXXXXX").string();
  if (::mkdtemp(modello.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = modello;
}

ScratchDir::~ScratchDir() {
  std::error_code e;
  // A test may have taken away its own rights on the directory; without them remove_all could not
  // empty it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, e);
  std::filesystem::remove_all(path_, e);
}

std::string ScratchDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

void ScratchDir::write(std::string_view name, std::string_view bytes) const {
  scrivi(file(name), std::string(bytes));
}

TempDir::TempDir() : precedente_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(path());
}

// Runs before the base destructor, so the process has left the directory by the time it is
// removed.
TempDir::~TempDir() {
  std::error_code e;
  std::filesystem::current_path(precedente_, e);
}

void scrivi(const std::string& percorso, const std::string& dati) {
  std::ofstream out(percorso, std::ios::binary | std::ios::trunc);
  out.write(dati.data(), static_cast<std::streamsize>(dati.size()));
  if (!out) throw std::runtime_error("write " + percorso + ": " + std::strerror(errno));
}

// A file that cannot be opened reads as "", just like an empty one; use esiste to tell them apart.
std::string leggi(const std::string& percorso) {
  std::ifstream in(percorso, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool esiste(const std::string& percorso) {
  struct stat st {};
  return ::lstat(percorso.c_str(), &st) == 0;
}

std::vector<std::string> nomi_nascosti(const std::string& cartella) {
  std::vector<std::string> nomi;
  for (const auto& e : std::filesystem::directory_iterator(cartella)) {
    const std::string nome = e.path().filename().string();
    if (nome[0] == '.') nomi.push_back(nome);
  }
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

}  // namespace pelvaro::test
