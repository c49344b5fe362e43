/*
 * Checks how a code file is read back as a stream of corrections, and the digests that tie a
 * second reading to the first. A file is built in a scratch directory, opened with apri and
 * drained with tutte. An empty answer from prossima ends the records of a sound file and of a
 * faulty one alike, so integro, guasto and cambiato are asked after the draining. Digests to
 * record or to demand are set before apri.
 */
#include "applica/flusso_codice.h"
#include "applica/impronta.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "codice_di_prova.h"
#include "support/temp_dir.h"

namespace pelvaro {
namespace {

std::vector<Correzione> tutte(FlussoCodice& flusso) {
  std::vector<Correzione> out;
  while (const auto c = flusso.prossima()) out.push_back(*c);
  return out;
}

std::vector<Correzione> ogni(std::uint64_t da, std::uint64_t passo, std::size_t quante) {
  std::vector<Correzione> out;
  // The value wraps at 256: record 37 gets 259 - 256 = 3.
  for (std::size_t i = 0; i < quante; ++i) out.push_back({da + passo * i, static_cast<std::uint8_t>(i * 7)});
  return out;
}

TEST(FlussoCodice, HandsOutEveryRecordWhateverThePieceSize) {
  test::ScratchDir dir;
  const std::vector<Correzione> record = ogni(3, 1000, 75);  // three blocks, the last one partly
  for (const bool fine : {true, false}) {
    dir.write("C", test::codice_di_prova(record, fine));
    // A slot has 12 bytes and a block 360, so these sizes cut inside a slot, between slots, and
    // just before, at and just after the end of a block; the largest takes the whole file at once.
    for (const std::size_t pezzo : {1u, 7u, 12u, 359u, 360u, 361u, 4096u}) {
      SCOPED_TRACE(std::to_string(pezzo) + (fine ? " save mode" : " directory mode"));
      FlussoCodice flusso(kSenzaLimite, pezzo);
      ASSERT_FALSE(flusso.apri(dir.file("C")));
      EXPECT_EQ(tutte(flusso), record);
      EXPECT_TRUE(flusso.integro());
      // 75 records need three blocks of 30 slots; the 15 unused slots are in the file and are read
      // too. Save mode adds the one end byte.
      EXPECT_EQ(flusso.byte_letti(), 3 * 360 + (fine ? 1u : 0u));
      EXPECT_EQ(flusso.prossima(), std::nullopt) << "nothing after the end";
    }
  }
}

TEST(FlussoCodice, RecordsBeforeAFaultThenTheFault) {
  test::ScratchDir dir;
  const std::vector<Correzione> record = ogni(10, 10, 40);
  std::string codice = test::codice_di_prova(record);
  // Byte 3 of a slot is a digit of the position, and '!' is no base-62 digit.
  codice[360 + 12 * 4 + 3] = '!';  // the fifth record of the second block
  dir.write("C", codice);
  FlussoCodice flusso(kSenzaLimite, 100);
  ASSERT_FALSE(flusso.apri(dir.file("C")));
  // The 30 records of the first block and 4 of the second come before the fault.
  EXPECT_EQ(tutte(flusso), std::vector<Correzione>(record.begin(), record.begin() + 34));
  EXPECT_FALSE(flusso.integro());
  EXPECT_FALSE(flusso.errore());
  ASSERT_TRUE(flusso.guasto());
  EXPECT_EQ(flusso.guasto()->difetto, Difetto::CifraPosizione);
  // Offset 411 lies in the fifth piece of 100 bytes, so the offset counts from the start of the
  // file, not of the piece.
  EXPECT_EQ(flusso.guasto()->offset, 360u + 12 * 4 + 3);
}

TEST(FlussoCodice, TheLimitIsTheTargetSize) {
  test::ScratchDir dir;
  dir.write("C", test::codice_di_prova({{5, 1}, {800, 2}}));
  FlussoCodice flusso;
  ASSERT_FALSE(flusso.apri(dir.file("C")));
  // A target of 799 bytes has positions 1 to 799: 5 passes and 800 is one too far.
  flusso.limita(799);
  EXPECT_EQ(tutte(flusso), (std::vector<Correzione>{{5, 1}}));
  ASSERT_TRUE(flusso.guasto());
  EXPECT_EQ(flusso.guasto()->difetto, Difetto::PosizioneOltre);
}

TEST(FlussoCodice, FilesThatCannotBeOpened) {
  test::ScratchDir dir;
  // Nobody opens this FIFO for writing, so a plain blocking open for reading would wait forever.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ::mkdir(dir.file("cartella").c_str(), 0700);
  // A plain open of a directory for reading succeeds and only the read fails, yet the error is
  // expected from apri itself.
  const std::pair<const char*, Errore> casi[] = {
      {"manca", Errore::di_sistema(ENOENT)},
      {"cartella", Errore::di_sistema(EISDIR)},
      {"fifo", Errore{Causa::non_ordinario, 0}},
  };
  for (const auto& [nome, atteso] : casi) {
    SCOPED_TRACE(nome);
    FlussoCodice flusso;
    EXPECT_EQ(flusso.apri(dir.file(nome)), atteso);
  }
}

TEST(FlussoCodice, AnEmptyFileIsAFault) {
  test::ScratchDir dir;
  dir.write("C", "");
  FlussoCodice flusso;
  // A file of no bytes opens without error; it counts as a fault of the content, seen after the
  // first prossima.
  ASSERT_FALSE(flusso.apri(dir.file("C")));
  EXPECT_EQ(flusso.prossima(), std::nullopt);
  ASSERT_TRUE(flusso.guasto());
  EXPECT_EQ(flusso.guasto()->difetto, Difetto::FileVuoto);
}

// The second pass over a file of five pieces of one block each: it hands out
// the records of the pieces that are as the first pass read them, and
// nothing from the first one that is not.
TEST(FlussoCodice, ASecondPassStopsAtThePieceThatIsNotAsTheFirstReadIt) {
  test::ScratchDir dir;
  const std::vector<Correzione> record = ogni(5, 100, 150);  // five full blocks, one empty, the end byte
  const std::string codice = test::codice_di_prova(record);
  ASSERT_EQ(codice.size(), 6u * 360 + 1);
  std::string con_altro_valore = codice;
  // Byte 767 belongs to record 63, whose value is 441 - 256 = 185; flipping the low bit makes it
  // 184.
  con_altro_valore[2 * 360 + 12 * 3 + 11] ^= 1;  // the last digit of a value, third piece: still a sound code
  struct Caso {
    const char* nome;
    std::string dopo;        // the file at the second pass
    std::size_t consegnati;  // records handed out
  };
  // A piece gives its records only if all of it matches: 60 is two pieces of 30, without the three
  // records ahead of the changed byte in the third. All 150 lie in the first five pieces, so a
  // difference after those shows in cambiato and integro alone.
  const Caso casi[] = {
      {"the same bytes", codice, 150},
      {"a value changed in the third piece", con_altro_valore, 60},
      {"a piece more", codice.substr(0, codice.size() - 1) + std::string(360, '\xFF') + "\xFE", 150},
      {"the last piece gone", codice.substr(0, 6 * 360), 150},
      {"the first byte changed", "\xFF" + codice.substr(1), 0},
  };
  const Impronta impronta;
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    dir.write("C", codice);
    // Both passes need the same piece size and the same Impronta, since digests go by piece and
    // depend on the key.
    FlussoCodice prima(kSenzaLimite, 360);
    prima.registra_impronte(impronta);
    ASSERT_FALSE(prima.apri(dir.file("C")));
    ASSERT_EQ(tutte(prima), record);
    ASSERT_TRUE(prima.integro());
    EXPECT_EQ(prima.impronte().size(), 7u);

    dir.write("C", caso.dopo);
    FlussoCodice dopo(kSenzaLimite, 360);
    dopo.esigi_impronte(impronta, prima.impronte());
    ASSERT_FALSE(dopo.apri(dir.file("C")));
    const std::vector<Correzione> consegnati = tutte(dopo);
    EXPECT_TRUE(consegnati == std::vector<Correzione>(record.begin(), record.begin() + caso.consegnati));
    const bool uguale = caso.dopo == codice;
    EXPECT_EQ(dopo.cambiato(), !uguale);
    EXPECT_EQ(dopo.integro(), uguale);
  }
}

TEST(Impronta, StretchesThatDifferHaveDifferentDigests) {
  const Impronta impronta;
  std::string base(100, '\0');
  // 37 is odd, so the 100 bytes all differ and the swap below really changes the stretch.
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>(i * 37 + 1);
  const auto di = [&impronta](const std::string& s) {
    return impronta.di(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  std::vector<std::uint64_t> viste = {di(base)};
  EXPECT_EQ(di(base), di(std::string(base))) << "the same bytes, the same digest";
  // Every byte of the stretch, in the four chains and the tail alike,
  // every bit of it.
  for (std::size_t i = 0; i < base.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string altra = base;
      altra[i] = static_cast<char>(altra[i] ^ (1 << bit));
      viste.push_back(di(altra));
    }
  }
  // Zeros after it, and the stretch cut short.
  for (std::size_t n = 1; n <= 8; ++n) viste.push_back(di(base + std::string(n, '\0')));
  // Stops at 99 bytes: the full length is base itself, already in the list, and would be a false
  // match.
  for (std::size_t n = 0; n < base.size(); ++n) viste.push_back(di(base.substr(0, n)));
  // Two words swapped.
  viste.push_back(di(base.substr(7, 7) + base.substr(0, 7) + base.substr(14)));
  // Sorting makes equal digests neighbours, so one pass compares all 910 with each other.
  std::sort(viste.begin(), viste.end());
  EXPECT_EQ(std::adjacent_find(viste.begin(), viste.end()), viste.end()) << "two stretches with one digest";
  // Another key, another digest.
  EXPECT_NE(Impronta(12345).di(std::span(reinterpret_cast<const std::uint8_t*>(base.data()), base.size())),
            Impronta(54321).di(std::span(reinterpret_cast<const std::uint8_t*>(base.data()), base.size())));
}

}  // namespace
}  // namespace pelvaro
