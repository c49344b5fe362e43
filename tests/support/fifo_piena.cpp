/*
 * Creates the FIFO under the fake's root, fills it before the program opens it, and hangs the
 * closing of the write end on the first counted read.
 */
#include "support/fifo_piena.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace pelvaro::test {

FifoPiena::FifoPiena(FakeFileSystem& files, const std::string& nome, const std::string& dati) : nome_(nome) {
  const std::string percorso = files.percorso(nome);
  if (::mkfifo(percorso.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + percorso);
  // With O_NONBLOCK a read end opens at once even without a writer; opened second, the blocking
  // write end below would wait for ever.
  tiene_ = ::open(percorso.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  scrive_ = ::open(percorso.c_str(), O_WRONLY | O_CLOEXEC);
  if (tiene_ < 0 || scrive_ < 0) throw std::runtime_error("open " + percorso);
  // All of it in the pipe at once: nobody writes while the program reads.
  if (dati.size() > 65536 && ::fcntl(scrive_, F_SETPIPE_SZ, static_cast<int>(dati.size())) < 0) {
    throw std::runtime_error("F_SETPIPE_SZ");
  }
  if (::write(scrive_, dati.data(), dati.size()) != static_cast<ssize_t>(dati.size())) {
    throw std::runtime_error("write " + percorso);
  }
  files.prima = [this](Chiamata chiamata, const std::string& su, int volta) {
    if (chiamata == Chiamata::read && su == nome_ && volta == 1) chiudi_scrittore();
  };
}

FifoPiena::~FifoPiena() {
  chiudi_scrittore();
  ::close(tiene_);
}

// Reached from the hook and again from the destructor; the -1 stops the second call from closing a
// descriptor number since reused.
void FifoPiena::chiudi_scrittore() {
  if (scrive_ >= 0) ::close(scrive_);
  scrive_ = -1;
}

}  // namespace pelvaro::test
