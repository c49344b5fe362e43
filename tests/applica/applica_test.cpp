// The whole apply, in process, on a file system that fails or changes a
// file at a chosen call: the code that changes after its check, a read of
// the code that fails half way through the apply, a target that shrinks
// while it is written; and a write the kernel refuses half way, as a full
// disk would, in a child process with a file-size limit.

#include "applica/applica.h"
#include "applica/elenca.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codice_di_prova.h"
#include "support/fake_file_system.h"
#include "support/limite_file.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

constexpr std::size_t kGrandezza = 1'000'000;
constexpr const char* kCodice = "c.cod";
constexpr const char* kBersaglio = "t.bin";

// More records than one piece of the code file holds, so the second pass
// writes runs before it reads its second piece.
std::vector<Correzione> correzioni() {
  std::vector<Correzione> v;
  for (std::uint64_t i = 0; i < 23'000; ++i) v.push_back({1 + 40 * i, static_cast<std::uint8_t>('A' + i % 26)});
  return v;
}

struct CasoApplica {
  const char* nome;
  std::function<void(FakeFileSystem&)> prepara;
  std::string errori;  // standard error, as the terminal gets it
  std::function<void(const std::string& bersaglio)> controlla;
};
void PrintTo(const CasoApplica& caso, std::ostream* os) { *os << caso.nome; }

class ApplicaTest : public ::testing::TestWithParam<CasoApplica>, public FileFinti {};

TEST_P(ApplicaTest, AFaultAfterTheCheckEndsTheApplyWithItsMessage) {
  const CasoApplica& caso = GetParam();
  scrivi(kCodice, codice_di_prova(correzioni()));
  scrivi(kBersaglio, std::string(kGrandezza, 'x'));
  caso.prepara(file_system);
  Comando comando;
  comando.azione = Azione::applica;
  comando.codice = kCodice;
  comando.bersaglio = kBersaglio;

  ::testing::internal::CaptureStderr();
  const int stato = applica(comando, file_system);
  const std::string errori = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stato, 1);
  EXPECT_EQ(errori, caso.errori);
  caso.controlla(leggi(kBersaglio));
}

// Calls fn before the volta-th call of kind c on nome made after the code
// file's second opening, the one of the apply.
void dopo_la_seconda_apertura(FakeFileSystem& f, Chiamata c, const std::string& nome, int volta,
                              std::function<void()> fn) {
  f.prima = [&f, c, nome, volta, fn, gia = -1](Chiamata chiamata, const std::string& n, int v) mutable {
    if (chiamata == Chiamata::open && n == kCodice && v == 2) gia = f.chiamate(c, nome);
    if (gia >= 0 && chiamata == c && n == nome && v == gia + volta) fn();
  };
}

void intatto(const std::string& b) { EXPECT_TRUE(b == std::string(kGrandezza, 'x')) << "the target is as it was"; }

INSTANTIATE_TEST_SUITE_P(
    Tabella, ApplicaTest,
    ::testing::Values(
        // Another file under the code's name, of the same size.
        CasoApplica{"CodeReplacedAfterTheCheck",
                    [](FakeFileSystem& f) {
                      f.prima = [&f](Chiamata c, const std::string& nome, int volta) {
                        if (c == Chiamata::open && nome == kCodice && volta == 2) {
                          scrivi(f.percorso("nuovo"), leggi(f.percorso(kCodice)));
                          ASSERT_EQ(::rename(f.percorso("nuovo").c_str(), f.percorso(kCodice).c_str()), 0);
                        }
                      };
                    },
                    "pelvaro-applica: c.cod: il file \xC3\xA8 cambiato dopo il controllo\n", intatto},
        CasoApplica{"CodeGrownAfterTheCheck",
                    [](FakeFileSystem& f) {
                      f.prima = [&f](Chiamata c, const std::string& nome, int volta) {
                        if (c == Chiamata::open && nome == kCodice && volta == 2) {
                          scrivi(f.percorso(kCodice), leggi(f.percorso(kCodice)) + std::string(360, '\xFF'));
                        }
                      };
                    },
                    "pelvaro-applica: c.cod: il file \xC3\xA8 cambiato dopo il controllo\n", intatto},
        // The second piece of the code cannot be read: the runs of the
        // first are in, the rest is not.
        CasoApplica{"CodeReadFailsWhileApplying",
                    [](FakeFileSystem& f) {
                      dopo_la_seconda_apertura(f, Chiamata::read, kCodice, 2, [&f] {
                        f.fallisci(Chiamata::read, kCodice, f.chiamate(Chiamata::read, kCodice), EIO);
                      });
                    },
                    "pelvaro-applica: c.cod: lettura non riuscita: errore di ingresso/uscita\n"
                    "pelvaro-applica: t.bin: applicazione interrotta: il file pu\xC3\xB2 essere corretto solo in "
                    "parte\n",
                    [](const std::string& b) {
                      ASSERT_EQ(b.size(), kGrandezza);
                      EXPECT_EQ(b[0], 'A') << "the first run is written";
                      EXPECT_EQ(b[40 * 22'999], 'x') << "the last is not";
                    }},
        // Cut short before the apply reads its second run: the write that
        // would lengthen it again is never made.
        CasoApplica{"TargetShrinksWhileWritten",
                    [](FakeFileSystem& f) {
                      dopo_la_seconda_apertura(f, Chiamata::pread, kBersaglio, 2, [&f] {
                        ASSERT_EQ(::truncate(f.percorso(kBersaglio).c_str(), 1000), 0);
                      });
                    },
                    "pelvaro-applica: t.bin: scrittura non riuscita: il file si \xC3\xA8 accorciato durante la "
                    "scrittura\n"
                    "pelvaro-applica: t.bin: il file \xC3\xA8 stato corretto solo in parte: lo stesso comando "
                    "ripetuto, rimossa la causa dell'errore, completa la correzione\n",
                    [](const std::string& b) {
                      ASSERT_EQ(b.size(), 1000u) << "not lengthened again";
                      EXPECT_EQ(b[0], 'A');
                    }},
        CasoApplica{"TargetSyncFails",
                    [](FakeFileSystem& f) {
                      dopo_la_seconda_apertura(f, Chiamata::fsync, kBersaglio, 1,
                                               [&f] { f.fallisci(Chiamata::fsync, kBersaglio, 1, EIO); });
                    },
                    "pelvaro-applica: t.bin: scrittura non riuscita: errore di ingresso/uscita\n"
                    "pelvaro-applica: t.bin: il file pu\xC3\xB2 essere stato corretto solo in parte: lo stesso "
                    "comando ripetuto, rimossa la causa dell'errore, completa la correzione\n",
                    [](const std::string& b) { EXPECT_EQ(b[40 * 22'999], 'A' + 22'999 % 26); }}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ElencaTest, AReadFaultHalfWayListsWhatCameBeforeAndSaysWhy) {
  FileFinti prova;
  prova.scrivi(kCodice, codice_di_prova(correzioni()));
  prova.file_system.fallisci(Chiamata::read, kCodice, 2, EIO);

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int stato = elenca(kCodice, prova.file_system);
  const std::string errori = ::testing::internal::GetCapturedStderr();
  const std::string elenco = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(stato, 1);
  EXPECT_EQ(errori, "pelvaro-applica: c.cod: lettura non riuscita: errore di ingresso/uscita\n");
  EXPECT_TRUE(elenco.starts_with("1 65\n41 66\n")) << elenco.substr(0, 40);
  EXPECT_EQ(elenco.find("919961 "), std::string::npos) << "the last record is in the piece not read";
}

std::string corretto(std::string bersaglio, const std::vector<Correzione>& record) {
  for (const Correzione& c : record) bersaglio[c.posizione - 1] = static_cast<char>(c.valore);
  return bersaglio;
}

TEST(Applica, AWriteRefusedHalfWaySaysSoAndTheSameCommandFinishes) {
  const TempDir dir;
  std::mt19937 rng(9);
  std::string originale(100000, '\0');
  for (char& b : originale) b = static_cast<char>(rng());
  std::vector<Correzione> record;  // far apart: one write each
  for (std::uint64_t p = 1000; p <= originale.size(); p += 10000) {
    record.push_back({p, static_cast<std::uint8_t>(originale[p - 1] ^ 0x5A)});
  }
  scrivi(dir / "C", codice_di_prova(record));
  scrivi(dir / "B", originale);
  Comando comando;
  comando.azione = Azione::applica;
  comando.codice = dir / "C";
  comando.bersaglio = dir / "B";

  const std::string err = dir / "err";
  const pid_t figlio = ::fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(99);
    const LimiteFile limite(50000);  // the records at 1000 .. 41000 fit below it
    ::_exit(limite.ok() ? applica(comando, real_file_system()) : 98);
  }
  int stato = 0;
  ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
  ASSERT_TRUE(WIFEXITED(stato));
  EXPECT_EQ(WEXITSTATUS(stato), 1);
  const std::string nome = "pelvaro-applica: " + comando.bersaglio + ": ";
  EXPECT_EQ(leggi(err), nome + "scrittura non riuscita: file troppo grande\n" + nome +
                            "il file \xC3\xA8 stato corretto solo in parte: lo stesso comando ripetuto, rimossa "
                            "la causa dell'errore, completa la correzione\n");
  const std::vector<Correzione> scritti(record.begin(), record.begin() + 5);
  EXPECT_TRUE(leggi(comando.bersaglio) == corretto(originale, scritti));

  EXPECT_EQ(applica(comando, real_file_system()), 0);
  EXPECT_TRUE(leggi(comando.bersaglio) == corretto(originale, record));
}

}  // namespace
}  // namespace pelvaro::test
