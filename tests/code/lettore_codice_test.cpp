/*
 * Builds code files as byte strings, sound and faulty, and checks what the reader makes of them:
 * the corrections, the first fault and its offset. Most tests go through leggi_codice, which takes
 * the whole input at once. The others drive a LettoreCodice themselves, calling alimenta for the
 * data and then termina, since some faults, such as a cut block, show only when the input ends.
 */
#include "code/lettore_codice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code/blocco.h"
#include "support/formato_codice.h"

namespace pelvaro {
namespace {

// A slot is 12 bytes, so a block of 30 slots is 360. A filler slot is 0xFF throughout, while the
// end of the file is a single 0xFE.
const std::string kFiller(kByteSlot, '\xFF');
const std::string kFine(1, '\xFE');

// Takes text as it is and checks no length: 7 digits and 3 value characters are needed to make 12
// bytes.
std::string slot(const std::string& cifre, const std::string& valore) { return "-" + cifre + "-" + valore; }

// A block from the given slots, filled up with filler slots.
std::string blocco_di(const std::string& slots) {
  // Expects whole slots. Other lengths overshoot: 13 bytes of text grow to 361, which does no harm
  // when the fault lies before the end.
  std::string b = slots;
  while (b.size() < kByteBlocco) b += kFiller;
  return b;
}

// A well-formed block of these records, built from the format alone.
std::string blocco_con(std::initializer_list<std::pair<std::int64_t, std::uint8_t>> voci) {
  std::vector<test::Slot> record;
  for (const auto& [pos, val] : voci) record.push_back({pos, val});
  // The qualified name picks the helper that takes records, not the one above that takes raw text.
  return test::blocco_di(record);
}

// A full block of 30 records at positions primo, primo + 1, ...
std::string blocco_pieno(std::int64_t primo) {
  std::vector<test::Slot> record;
  // Values run from 0 to 29 and the last position is primo + 29, so a block from 5 ends at 34 and
  // the next may begin at 35.
  for (int i = 0; i < kRecordTabella; ++i) record.push_back({primo + i, i});
  return test::blocco_di(record);
}

// The span only views the string, which must outlive its use.
std::span<const std::uint8_t> byte_di(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Must stay below kFiller and kFine: objects at namespace scope in one source file are initialised
// in the order they are defined.
const std::string kEsempio = blocco_di(slot("00000g8", "065") + slot("0000id2", "255")) + kFine;

TEST(LettoreCodiceTest, EsempioDelFormato) {
  ASSERT_EQ(kEsempio.size(), 361u);
  const CodiceLetto letto = leggi_codice(byte_di(kEsempio));
  EXPECT_FALSE(letto.guasto);
  // g8 is 16 * 62 + 8 = 1000, and id2 is 18 * 3844 + 13 * 62 + 2 = 70000.
  EXPECT_EQ(letto.correzioni, (std::vector<Correzione>{{1000, 65}, {70000, 255}}));
}

TEST(LettoreCodiceTest, FileBenFormati) {
  struct Caso {
    const char* nome;
    std::string dati;
    std::vector<Correzione> attese;
    bool fine;
  };
  const Caso casi[] = {
      {"tabella vuota e fine", blocco_con({}) + kFine, {}, true},
      {"un blocco della modalit\xC3\xA0 cartelle", blocco_con({{1, 0}, {3844, 7}}), {{1, 0}, {3844, 7}}, false},
      {"blocco pieno, poi l'ultimo", blocco_pieno(5) + blocco_con({{35, 1}}) + kFine,
       [] {
         std::vector<Correzione> v;
         for (int i = 0; i < 30; ++i) v.push_back({5u + i, static_cast<std::uint8_t>(i)});
         v.push_back({35, 1});
         return v;
       }(),
       true},
      {"blocco pieno, poi uno di soli riempitivi", blocco_pieno(1) + blocco_con({}) + kFine,
       [] {
         std::vector<Correzione> v;
         for (int i = 0; i < 30; ++i) v.push_back({1u + i, static_cast<std::uint8_t>(i)});
         return v;
       }(),
       true},
      {"posizioni estreme", blocco_di(slot("02lkCB1", "000") + slot("ZZZZZZZ", "255")),
       {{2147483647, 0}, {3521614606207ULL, 255}}, false},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    // Driven directly because the counters and ha_fine are checked as well as the corrections.
    LettoreCodice lettore;
    std::vector<Correzione> lette;
    lettore.alimenta(byte_di(c.dati), lette);
    lettore.termina();
    EXPECT_TRUE(lettore.valido());
    EXPECT_EQ(lette, c.attese);
    // The end byte is optional: input that stops on a block boundary without it is still valid,
    // and ha_fine tells the two apart.
    EXPECT_EQ(lettore.ha_fine(), c.fine);
    // The end byte counts as read, and so do fillers, but fillers add nothing to record_letti.
    EXPECT_EQ(lettore.byte_letti(), c.dati.size());
    EXPECT_EQ(lettore.record_letti(), c.attese.size());
  }
}

// The offset counts from the start of the whole input, not of the block. limite is the highest
// position allowed.
struct CasoGuasto {
  const char* nome;
  std::string dati;
  std::uint64_t limite;
  Difetto difetto;
  std::uint64_t offset;
  const char* messaggio;  // part of the description
};

// Shared by the test of single faults and the one that cuts the input into pieces, so a case added
// here is tried both ways.
std::vector<CasoGuasto> casi_guasti() {
  const std::string r1000 = slot("00000g8", "065");
  const std::string bloc = blocco_con({{1000, 65}});
  // A bad byte is reported where it stands: the sixth byte of the second slot in the second block
  // is 360 + 12 + 5 = 377. A value is refused at the digit that takes it past 255, so 256 fails at
  // offset 11, 260 at 10 and 300 at 9. Faults of a whole position, such as zero, order or limit,
  // point to the start of the slot. A truncated input gives its own length, as in 365 for a block
  // and 5 bytes.
  return {
      {"primo trattino", blocco_di("+00000g8-065"), kSenzaLimite, Difetto::InizioSlot, 0, "non comincia con"},
      {"slot che non \xC3\xA8 n\xC3\xA9 record n\xC3\xA9 riempitivo", blocco_di(r1000 + "A"), kSenzaLimite,
       Difetto::InizioSlot, 12, "non comincia con"},
      {"secondo trattino", blocco_di("-00000g8+065"), kSenzaLimite, Difetto::TrattinoValore, 8, "'-'"},
      {"cifra della posizione", blocco_di("-0000!g8-065"), kSenzaLimite, Difetto::CifraPosizione, 5,
       "cifra non valida nella posizione"},
      {"cifra della posizione nel secondo blocco", blocco_pieno(1) + blocco_di(r1000 + "-0000 00-001"),
       kSenzaLimite, Difetto::CifraPosizione, 360 + 12 + 5, "cifra non valida nella posizione"},
      {"cifra del valore", blocco_di("-00000g8-0a5"), kSenzaLimite, Difetto::CifraValore, 10,
       "cifra non valida nel valore"},
      {"valore 256", blocco_di("-00000g8-256"), kSenzaLimite, Difetto::ValoreTroppoGrande, 11, "oltre 255"},
      {"valore 260", blocco_di("-00000g8-260"), kSenzaLimite, Difetto::ValoreTroppoGrande, 10, "oltre 255"},
      {"valore 300", blocco_di("-00000g8-300"), kSenzaLimite, Difetto::ValoreTroppoGrande, 9, "oltre 255"},
      {"riempitivo con un byte diverso", r1000 + std::string(5, '\xFF') + "\xFE" + std::string(342, '\xFF'),
       kSenzaLimite, Difetto::Riempitivo, 12 + 5, "riempitivo non valido"},
      {"record dopo un riempitivo", blocco_di(kFiller + r1000), kSenzaLimite, Difetto::RecordDopoRiempitivo, 12,
       "record dopo un riempitivo"},
      {"fine a met\xC3\xA0 blocco", r1000 + kFine, kSenzaLimite, Difetto::FineAMetaBlocco, 12, "met"},
      {"fine a met\xC3\xA0 del secondo blocco", bloc + std::string(12, '\xFF') + kFine, kSenzaLimite,
       Difetto::FineAMetaBlocco, 360 + 12, "met"},
      {"fine prima di ogni blocco", kFine, kSenzaLimite, Difetto::FineSenzaBlocchi, 0, "prima di ogni blocco"},
      {"dati dopo la fine", bloc + kFine + "x", kSenzaLimite, Difetto::DopoFine, 361, "dopo il byte di fine"},
      {"due byte di fine", bloc + kFine + kFine, kSenzaLimite, Difetto::DopoFine, 361, "dopo il byte di fine"},
      {"blocco troncato", bloc.substr(0, 359), kSenzaLimite, Difetto::BloccoTroncato, 359, "finisce a met"},
      {"secondo blocco troncato", bloc + "-0000", kSenzaLimite, Difetto::BloccoTroncato, 365, "finisce a met"},
      {"file vuoto", "", kSenzaLimite, Difetto::FileVuoto, 0, "vuoto"},
      {"posizioni decrescenti", blocco_di(r1000 + slot("00000g7", "001")), kSenzaLimite,
       Difetto::PosizioneNonCrescente, 12, "posizione 999 non successiva alla precedente 1000"},
      {"posizioni uguali", blocco_di(r1000 + slot("00000g8", "001")), kSenzaLimite, Difetto::PosizioneNonCrescente,
       12, "1000"},
      {"posizioni decrescenti tra blocchi", blocco_pieno(100) + blocco_con({{129, 0}}), kSenzaLimite,
       Difetto::PosizioneNonCrescente, 360, "posizione 129"},
      {"posizione 0", blocco_di(slot("0000000", "000")), kSenzaLimite, Difetto::PosizioneZero, 0, "posizione 0"},
      {"posizione oltre il bersaglio", blocco_con({{5, 1}, {1000, 65}}) + kFine, 999, Difetto::PosizioneOltre, 12,
       "posizione 1000 oltre la fine del bersaglio (999 byte)"},
  };
}

TEST(LettoreCodiceTest, PrimoGuastoConLaSuaPosizione) {
  for (const CasoGuasto& c : casi_guasti()) {
    SCOPED_TRACE(c.nome);
    const CodiceLetto letto = leggi_codice(byte_di(c.dati), c.limite);
    // ASSERT rather than EXPECT, since the lines below dereference guasto.
    ASSERT_TRUE(letto.guasto);
    EXPECT_EQ(letto.guasto->difetto, c.difetto);
    EXPECT_EQ(letto.guasto->offset, c.offset);
    EXPECT_NE(descrizione(*letto.guasto).find(c.messaggio), std::string::npos) << descrizione(*letto.guasto);
  }
}

// The limit is inclusive: position 999 passes in a target of 999 bytes and fails in one of 998.
TEST(LettoreCodiceTest, PosizioneAlLimiteAmmessa) {
  const std::string dati = blocco_con({{999, 1}}) + kFine;
  EXPECT_FALSE(leggi_codice(byte_di(dati), 999).guasto);
  EXPECT_TRUE(leggi_codice(byte_di(dati), 998).guasto);
}

TEST(LettoreCodiceTest, RecordPrimaDelGuastoESilenzioDopo) {
  const std::string dati = blocco_di(slot("0000001", "001") + slot("0000002", "002") + "-00000x!-003");
  LettoreCodice lettore;
  std::vector<Correzione> lette;
  lettore.alimenta(byte_di(dati), lette);
  ASSERT_TRUE(lettore.guasto());
  // The third slot starts at 24 and its '!' is the eighth byte, so the fault is at 31. The two
  // records before it are still delivered.
  EXPECT_EQ(lettore.guasto()->offset, 24u + 7);
  EXPECT_EQ(lette, (std::vector<Correzione>{{1, 1}, {2, 2}}));
  EXPECT_EQ(lettore.byte_letti(), 31u);

  // Sound input on purpose: even this must neither add corrections nor replace the first fault.
  lettore.alimenta(byte_di(kEsempio), lette);
  lettore.termina();
  EXPECT_EQ(lette.size(), 2u) << "nothing is taken after a fault";
  EXPECT_EQ(lettore.guasto()->offset, 31u);
  EXPECT_FALSE(lettore.valido());
}

// The verdict may not depend on where the pieces break.
TEST(LettoreCodiceTest, PezziDiOgniGrandezza) {
  // Positions keep rising from block to block, 1 to 30, 31 to 60, then 70000, or the order check
  // would stop the reading early.
  std::vector<std::pair<std::string, std::uint64_t>> ingressi = {
      {kEsempio, kSenzaLimite}, {blocco_pieno(1) + blocco_pieno(31) + blocco_con({{70000, 9}}), kSenzaLimite}};
  for (const CasoGuasto& c : casi_guasti()) ingressi.emplace_back(c.dati, c.limite);
  for (const auto& [dati, limite] : ingressi) {
    const CodiceLetto intero = leggi_codice(byte_di(dati), limite);
    // Sizes just below and above a slot of 12 and a block of 360 make the breaks drift through
    // both.
    for (const std::size_t passo : {1u, 5u, 11u, 12u, 13u, 359u, 361u}) {
      SCOPED_TRACE(passo);
      LettoreCodice lettore(limite);
      std::vector<Correzione> lette;
      for (std::size_t i = 0; i < dati.size(); i += passo) {
        // The piece is a temporary that dies at the end of this statement, so the reader may keep
        // no view of it between calls.
        lettore.alimenta(byte_di(dati.substr(i, passo)), lette);
      }
      // For the empty input the loop never runs, and termina alone has to report the fault.
      lettore.termina();
      EXPECT_EQ(lettore.guasto(), intero.guasto);
      EXPECT_EQ(lette, intero.correzioni);
    }
  }
}

}  // namespace
}  // namespace pelvaro
