// The whole apply, in process, on a file system that fails or changes a
// file at a chosen call: the code that changes after its check, a read of
// the code that fails half way through the apply, a target that shrinks
// while it is written; and a write the kernel refuses half way, as a full
// disk would, in a child process with a file-size limit.

#include "applica/applica.h"
#include "applica/elenca.h"
#include "applica/flusso_codice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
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
  Azione azione = Azione::applica;
  int stato = 1;
};
void PrintTo(const CasoApplica& caso, std::ostream* os) { *os << caso.nome; }

class ApplicaTest : public ::testing::TestWithParam<CasoApplica>, public FileFinti {};

TEST_P(ApplicaTest, AFaultAfterTheCheckEndsTheApplyWithItsMessage) {
  const CasoApplica& caso = GetParam();
  scrivi(kCodice, codice_di_prova(correzioni()));
  scrivi(kBersaglio, std::string(kGrandezza, 'x'));
  caso.prepara(file_system);
  Comando comando;
  comando.azione = caso.azione;
  comando.codice = kCodice;
  comando.bersaglio = kBersaglio;

  ::testing::internal::CaptureStderr();
  const int stato = applica(comando, file_system);
  const std::string errori = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stato, caso.stato);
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

// The code file rewritten where it is, to the same size: the record of
// index i moved one byte on, a position the check never saw. Still a sound
// code, in ascending order.
void sposta_record(FakeFileSystem& f, std::size_t i) {
  std::vector<Correzione> v = correzioni();
  ++v[i].posizione;
  const int fd = ::open(f.percorso(kCodice).c_str(), O_WRONLY);
  const std::string dati = codice_di_prova(v);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, dati.data(), dati.size(), 0), static_cast<ssize_t>(dati.size()));
  ::close(fd);
}
// The first record whose slot lies wholly in the second piece of the code
// file (12-byte slots, 30 to a block of 360 bytes: slot i at 12 * i).
constexpr std::size_t kNelSecondoPezzo = kPezzoCodice / 12 + 1;

// A time long past, so that any write now moves the file's modification time.
void invecchia(FakeFileSystem& f, const std::string& nome) {
  const timespec tempi[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.percorso(nome).c_str(), tempi, 0), 0);
}

const std::string kCambiatoDopo =
    "pelvaro-applica: c.cod: il file \xC3\xA8 cambiato dopo il controllo: lo stesso comando ripetuto lo controlla di "
    "nuovo\n";
const std::string kCambiatoDurante =
    "pelvaro-applica: c.cod: il file \xC3\xA8 cambiato durante il controllo: lo stesso comando ripetuto lo controlla "
    "di nuovo\n";
const std::string kNienteCambiato = "pelvaro-applica: t.bin: niente \xC3\xA8 stato cambiato\n";
const std::string kInParte =
    "pelvaro-applica: t.bin: il file \xC3\xA8 stato corretto solo in parte: i record del codice cambiato non sono "
    "stati applicati\n";

// What the target holds after an apply stopped where the code changed:
// the code's bytes up to some record, before the second piece, and the
// target's own from there on; nothing at the position that only the
// changed code has.
void fino_al_cambiamento(const std::string& b) {
  ASSERT_EQ(b.size(), kGrandezza);
  const std::vector<Correzione> v = correzioni();
  std::size_t scritti = 0;
  while (scritti < v.size() && b[v[scritti].posizione - 1] == static_cast<char>(v[scritti].valore)) ++scritti;
  EXPECT_GT(scritti, 0u) << "the runs of the first piece are in";
  EXPECT_LT(scritti, kNelSecondoPezzo) << "no record of the changed piece is in";
  std::string atteso(kGrandezza, 'x');
  for (std::size_t i = 0; i < scritti; ++i) atteso[v[i].posizione - 1] = static_cast<char>(v[i].valore);
  EXPECT_TRUE(b == atteso) << "only the records before the change, and nothing else, are written";
  EXPECT_EQ(b[v[kNelSecondoPezzo].posizione], 'x') << "the changed code's own position";
}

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
                    kCambiatoDopo + kNienteCambiato, intatto},
        CasoApplica{"CodeGrownAfterTheCheck",
                    [](FakeFileSystem& f) {
                      f.prima = [&f](Chiamata c, const std::string& nome, int volta) {
                        if (c == Chiamata::open && nome == kCodice && volta == 2) {
                          scrivi(f.percorso(kCodice), leggi(f.percorso(kCodice)) + std::string(360, '\xFF'));
                        }
                      };
                    },
                    kCambiatoDopo + kNienteCambiato, intatto},
        // The same file, the same size, other bytes in its first piece.
        CasoApplica{"CodeRewrittenInPlaceAfterTheCheck",
                    [](FakeFileSystem& f) {
                      f.prima = [&f](Chiamata c, const std::string& nome, int volta) {
                        if (c == Chiamata::open && nome == kCodice && volta == 2) sposta_record(f, 0);
                      };
                    },
                    kCambiatoDopo + kNienteCambiato, intatto},
        // Rewritten while the first piece is being applied: what was
        // checked of the first goes in, nothing of the second.
        CasoApplica{"CodeRewrittenInPlaceWhileApplied",
                    [](FakeFileSystem& f) {
                      dopo_la_seconda_apertura(f, Chiamata::read, kCodice, 2,
                                               [&f] { sposta_record(f, kNelSecondoPezzo); });
                    },
                    kCambiatoDopo + kInParte, fino_al_cambiamento},
        // Rewritten between the check's two reads of it: part of what was
        // checked is one code, part another; neither is applied or counted.
        CasoApplica{"CodeRewrittenDuringTheCheck",
                    [](FakeFileSystem& f) {
                      invecchia(f, kCodice);
                      f.prima = [&f](Chiamata c, const std::string& nome, int volta) {
                        if (c == Chiamata::read && nome == kCodice && volta == 2) sposta_record(f, kNelSecondoPezzo);
                      };
                    },
                    kCambiatoDurante, intatto},
        CasoApplica{"CodeRewrittenDuringTheVerifica",
                    [](FakeFileSystem& f) {
                      invecchia(f, kCodice);
                      f.prima = [&f](Chiamata c, const std::string& nome, int volta) {
                        if (c == Chiamata::read && nome == kCodice && volta == 2) sposta_record(f, kNelSecondoPezzo);
                      };
                    },
                    kCambiatoDurante, intatto, Azione::verifica, 2},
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

// The undo code written before the apply gives the file of before back,
// however far the apply got before the code changed under it: it has every
// position that was written.
TEST_F(ApplicaTest, AnUndoCodeGivesBackWhatACodeChangedHalfWayWrote) {
  scrivi(kCodice, codice_di_prova(correzioni()));
  scrivi(kBersaglio, std::string(kGrandezza, 'x'));
  dopo_la_seconda_apertura(file_system, Chiamata::read, kCodice, 2,
                           [this] { sposta_record(file_system, kNelSecondoPezzo); });
  Comando comando;
  comando.azione = Azione::applica;
  comando.codice = kCodice;
  comando.bersaglio = kBersaglio;
  comando.annulla = "u.cod";

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(applica(comando, file_system), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            kCambiatoDopo + kInParte + "Per tornare al file di prima: pelvaro-applica u.cod t.bin\n");
  fino_al_cambiamento(leggi(kBersaglio));

  file_system.prima = nullptr;
  comando.codice = "u.cod";
  comando.annulla.clear();
  EXPECT_EQ(applica(comando, file_system), 0);
  intatto(leggi(kBersaglio));
}

// Another process holds a lock on the target: with --subito the run ends at
// once and the target is as it was; a verifica is refused only by an apply's
// lock, not by another verifica's. Waiting for the lock is in the end-to-end
// tests, where the program runs beside the test.
TEST(BloccoTest, ALockedTargetIsRefusedAtOnceWithSubito) {
  struct Caso {
    const char* nome;
    int blocco;  // the lock the test holds
    Azione azione;
    int stato;
    std::string errori;
  };
  const std::string bloccato =
      "pelvaro-applica: t.bin: un altro processo lo tiene bloccato: con --subito non aspetto\n";
  const Caso casi[] = {
      {"an apply's lock, an apply", LOCK_EX, Azione::applica, 1, bloccato},
      {"a verifica's lock, an apply", LOCK_SH, Azione::applica, 1, bloccato},
      {"an apply's lock, a verifica", LOCK_EX, Azione::verifica, 2, bloccato},
      {"a verifica's lock, a verifica", LOCK_SH, Azione::verifica, 1, ""},  // records missing: 1
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    FileFinti prova;
    prova.scrivi(kCodice, codice_di_prova(correzioni()));
    prova.scrivi(kBersaglio, std::string(kGrandezza, 'x'));
    const int fd = ::open(prova.p(kBersaglio).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, caso.blocco), 0);
    Comando comando;
    comando.azione = caso.azione;
    comando.codice = kCodice;
    comando.bersaglio = kBersaglio;
    comando.subito = true;

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(applica(comando, prova.file_system), caso.stato);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), caso.errori);
    ::testing::internal::GetCapturedStdout();
    intatto(prova.leggi(kBersaglio));
    ::close(fd);
  }
}

// The undo code does not fit under the limit on file size, on a file system
// without unnamed files, so it is written under a temporary name: the
// write's EFBIG is said with the advice to rerun, the temporary file is
// gone and the target untouched.
TEST_F(ApplicaTest, AnUndoCodePastTheFileSizeLimitLeavesNothingBehind) {
  scrivi(kCodice, codice_di_prova(correzioni()));
  scrivi(kBersaglio, std::string(kGrandezza, 'x'));
  file_system.fallisci(Chiamata::open, ".", 1, EOPNOTSUPP);  // the unnamed file
  bool temporaneo = false;
  file_system.prima = [&temporaneo](Chiamata c, const std::string& nome, int) {
    temporaneo = temporaneo || (c == Chiamata::open && nome.starts_with(".pelvaro-"));
  };
  Comando comando;
  comando.azione = Azione::applica;
  comando.codice = kCodice;
  comando.bersaglio = kBersaglio;
  comando.annulla = "u.cod";

  const std::string err = p("err");
  const pid_t figlio = ::fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(99);
    const LimiteFile limite(20000);  // the undo code of 23,000 records is 276,001 bytes
    if (!limite.ok()) ::_exit(98);
    const int stato = applica(comando, file_system);
    ::_exit(temporaneo ? stato : 97);
  }
  int stato = 0;
  ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
  ASSERT_TRUE(WIFEXITED(stato));
  ASSERT_NE(WEXITSTATUS(stato), 97) << "no temporary name was taken";
  EXPECT_EQ(WEXITSTATUS(stato), 1);
  EXPECT_EQ(leggi("err"), "pelvaro-applica: u.cod: scrittura non riuscita: file troppo grande\n"
                          "pelvaro-applica: t.bin: niente \xC3\xA8 stato cambiato: lo stesso comando ripetuto, "
                          "rimossa la causa dell'errore, applica il codice\n");
  EXPECT_EQ(nomi_nascosti(dir.path()), std::vector<std::string>{}) << "the temporary file is left behind";
  EXPECT_FALSE(esiste("u.cod"));
  intatto(leggi(kBersaglio));
}

}  // namespace
}  // namespace pelvaro::test
