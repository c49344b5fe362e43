// The code file as the viewer goes through it: checked whole first, then
// the record after, before and at any position, read from the file a few
// slots at a time, against a plain search of the records written.

#include "vedi/file_codice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_file_system.h"
#include "support/temp_dir.h"

namespace pelvaro {
namespace {

using test::ScratchDir;

// Encodes a record on its own, filling the digits from the right: 70 leaves remainder 8, then 1,
// giving "0000018". Adding 1000 and dropping the first character pads the value, so 7 becomes
// "007".
std::string slot(std::uint64_t posizione, unsigned valore) {
  static const char kCifre[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string cifre(7, '0');
  for (int i = 6; i >= 0; --i, posizione /= 62) cifre[static_cast<std::size_t>(i)] = kCifre[posizione % 62];
  const std::string v = std::to_string(1000 + valore).substr(1);
  return "-" + cifre + "-" + v;
}

// Blocks holding the given numbers of records, positions 10, 20, 30... in
// order and value = position % 256.
struct Codice {
  std::string byte;
  std::vector<Correzione> record;
};
// Positions run on across blocks, and the gaps of ten leave places with no record for the lookups
// to miss. Values wrap at 256, so position 260 carries 4.
Codice codice(const std::vector<int>& per_blocco, bool fine = true) {
  Codice c;
  std::uint64_t p = 0;
  for (int n : per_blocco) {
    std::string blocco;
    for (int i = 0; i < n; ++i) {
      p += 10;
      blocco += slot(p, static_cast<unsigned>(p % 256));
      c.record.push_back({p, static_cast<std::uint8_t>(p % 256)});
    }
    // A record takes 12 bytes, so 30 fill the block exactly. A count above 30 would make this
    // unsigned subtraction wrap.
    blocco.append(360 - blocco.size(), '\xFF');
    c.byte += blocco;
  }
  if (fine) c.byte += '\xFE';
  return c;
}

// Each apri rewrites the same file "c" and opens it again on the same FileCodice, so the tables of
// cases below also show that nothing is left over from the previous case. It returns the error
// message, empty on success.
class FileCodiceTest : public ::testing::Test {
 protected:
  std::string apri(const std::string& byte, std::uint64_t limite = 1'000'000) {
    dir_.write("c", byte);
    return file_.apri(dir_.file("c"), limite);
  }

  // dopo, prima_di and a at every position from 0 past the last record.
  void controlla(const std::vector<Correzione>& record, bool numerati) {
    // Two past the last record, so the search also covers that record's own position and one
    // beyond it, where dopo must find nothing.
    const std::uint64_t fine = record.empty() ? 20 : record.back().posizione + 2;
    for (std::uint64_t p = 0; p <= fine; ++p) {
      std::optional<std::size_t> dopo, prima, a;
      // Relies on ascending records: dopo keeps the first index above p, while prima is
      // overwritten until the last one below. With 10, 20, 30 and p = 20 the indexes are 2, 0 and
      // 1.
      for (std::size_t i = 0; i < record.size(); ++i) {
        if (!dopo && record[i].posizione > p) dopo = i;
        if (record[i].posizione < p) prima = i;
        if (record[i].posizione == p) a = i;
      }
      const auto verifica = [&](const std::optional<RecordTrovato>& r, std::optional<std::size_t> i, const char* cosa) {
        // A failed ASSERT leaves only this lambda, so the other lookups for p still run, and r and
        // i are dereferenced below only when both hold a value.
        ASSERT_EQ(r.has_value(), i.has_value()) << cosa << " " << p;
        if (!r) return;
        EXPECT_EQ(r->correzione, record[*i]) << cosa << " " << p;
        if (numerati) {
          EXPECT_EQ(file_.numero(*r), *i + 1) << cosa << " " << p;
        } else {
          EXPECT_EQ(file_.numero(*r), std::nullopt);
        }
      };
      verifica(file_.dopo(p), dopo, "after");
      verifica(file_.prima_di(p), prima, "before");
      verifica(file_.a(p), a, "at");
    }
    // A lookup also returns nothing after a failed read; an empty guasto shows that the misses
    // above were real ones.
    EXPECT_EQ(file_.guasto(), "");
  }

  ScratchDir dir_;
  FileCodice file_;
};

TEST_F(FileCodiceTest, ACodeAsPelvaroWritesItIsNumberedAndFoundEverywhere) {
  const Codice c = codice({30, 30, 5});
  ASSERT_EQ(apri(c.byte), "");
  EXPECT_EQ(file_.record(), 65u);
  controlla(c.record, true);
}

TEST_F(FileCodiceTest, BlocksPartlyOrWhollyOfFillersAreSteppedOver) {
  struct Caso {
    const char* nome;
    std::vector<int> blocchi;
    bool fine;
  };
  const Caso casi[] = {
      {"a per-file code: one block, no end byte", {7}, false},
      {"an empty block in the middle", {3, 0, 30, 2}, true},
      {"empty blocks first and last", {0, 0, 4, 0}, true},
      {"no record at all", {0}, true},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    const Codice k = codice(c.blocchi, c.fine);
    ASSERT_EQ(apri(k.byte), "");
    EXPECT_EQ(file_.record(), k.record.size());
    // Numbers are known where every block before the last is full.
    bool pieni = true;
    // The last block is exempt, so {7} and {0} count as numbered, while {3, 0, 30, 2} does not:
    // its first block is short.
    for (std::size_t i = 0; i + 1 < c.blocchi.size(); ++i) pieni = pieni && c.blocchi[i] == 30;
    controlla(k.record, pieni);
  }
}

TEST_F(FileCodiceTest, AFaultyCodeFileIsRefusedWithTheReadersMessage) {
  const std::string buono = codice({2}).byte;
  struct Caso {
    const char* nome;
    std::string byte;
    std::uint64_t limite;
    std::string messaggio;
  };
  // The offsets name the fault's place: the second slot starts at byte 12 and its position 20
  // exceeds the limit of 15, which the first record's 10 respects. In "-00000!0-001" the bad digit
  // is at index 6.
  const Caso casi[] = {
      {"empty", "", 1000, "byte 0: il file \x8A vuoto"},
      {"cut inside a block", buono.substr(0, 100), 1000, "byte 100: il file finisce a met\x85 blocco"},
      {"a position past the second file", buono, 15, "byte 12: posizione 20 oltre la fine del bersaglio (15 byte)"},
      {"a bad digit", "-00000!0-001" + buono.substr(12), 1000, "byte 6: cifra non valida nella posizione"},
  };
  for (const Caso& c : casi) {
    EXPECT_EQ(apri(c.byte, c.limite), c.messaggio) << c.nome;
  }
  // These two fail before any content is read, so their messages carry no byte offset.
  EXPECT_EQ(file_.apri(dir_.file("nessuno"), 1000), "non esiste");
  EXPECT_EQ(file_.apri(dir_.path(), 1000), "\x8A una directory");
}

TEST_F(FileCodiceTest, ACodeFileChangedAfterTheCheckIsReportedNotMisread) {
  const Codice c = codice({3});
  ASSERT_EQ(apri(c.byte), "");
  std::string guasto = c.byte;
  // The second slot starts at byte 12 with its dash, which puts its first digit at 13. The length
  // stays the same, so only the content gives the change away.
  guasto[13] = '#';  // the second record's first digit
  dir_.write("c", guasto);
  EXPECT_EQ(file_.a(20), std::nullopt);
  EXPECT_EQ(file_.guasto(), "il file \x8A cambiato dopo il controllo");
}

TEST(FileCodiceGuastoTest, AReadThatFailsAfterTheCheckIsReportedNotMisread) {
  test::FileFinti f;
  const Codice c = codice({3});
  f.scrivi("c", c.byte);
  FileCodice file(f.file_system);
  ASSERT_EQ(file.apri("c", 1000), "");
  // The check makes preads of its own; counting them lets the fault fall on the first one after
  // it, however many there were.
  const int lette = f.file_system.chiamate(test::Chiamata::pread, "c");
  f.file_system.fallisci(test::Chiamata::pread, "c", lette + 1, EIO);
  EXPECT_EQ(file.a(20), std::nullopt);
  EXPECT_EQ(file.guasto(), "lettura non riuscita: errore di ingresso/uscita");
}

}  // namespace
}  // namespace pelvaro
