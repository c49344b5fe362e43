#pragma once
// A FIFO in a fake file system's directory with bytes waiting in it. Its
// writer stays open until the first read of the FIFO by name, so that the
// program's open (which waits for a writer) goes through and its reads then
// meet the end: a stream, with no thread and no wait.

#include <string>

#include "support/fake_file_system.h"

namespace pelvaro::test {

class FifoPiena {
 public:
  // Takes the fake's `prima` hook for itself.
  FifoPiena(FakeFileSystem& files, const std::string& nome, const std::string& dati);
  ~FifoPiena();
  FifoPiena(const FifoPiena&) = delete;
  FifoPiena& operator=(const FifoPiena&) = delete;

 private:
  void chiudi_scrittore();

  std::string nome_;
  int tiene_ = -1;   // a reader of the test's own, so the bytes outlive the writer
  int scrive_ = -1;
};

}  // namespace pelvaro::test
