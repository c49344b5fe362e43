// A whole apply in a child process whose file-size limit makes the kernel
// refuse, half way, the writes past it, as a full disk would.

#include "applica/applica.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "applica/comando.h"
#include "codice_di_prova.h"
#include "support/limite_file.h"
#include "support/temp_dir.h"

namespace pelvaro {
namespace {

using test::codice_di_prova;
using test::leggi;
using test::scrivi;

std::string corretto(std::string bersaglio, const std::vector<Correzione>& record) {
  for (const Correzione& c : record) bersaglio[c.posizione - 1] = static_cast<char>(c.valore);
  return bersaglio;
}

TEST(Applica, AWriteRefusedHalfWaySaysSoAndTheSameCommandFinishes) {
  const test::TempDir dir;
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
    const test::LimiteFile limite(50000);  // the records at 1000 .. 41000 fit below it
    ::_exit(limite.ok() ? applica(comando) : 98);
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

  EXPECT_EQ(applica(comando), 0);
  EXPECT_TRUE(leggi(comando.bersaglio) == corretto(originale, record));
}

}  // namespace
}  // namespace pelvaro
