// The lines of a tree's list: each word with what it carries, paths with
// spaces, line feeds and other control bytes written so that a line splits
// at its spaces, and every text that is no line refused.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "code/riga_albero.h"

namespace pelvaro {
namespace {

struct CasoRiga {
  RigaAlbero riga;
  std::string testo;  // as written, line feed included
};

TEST(RigaAlberoTest, EachWordWrittenAndReadBack) {
  const CasoRiga casi[] = {
      {{Scarto::diverso, "a/b/x.bin", 3, 0, {}}, "diverso a/b/x.bin 3\n"},
      {{Scarto::solo_primo, "solo", 0, 0, {}}, "solo-primo solo\n"},
      {{Scarto::solo_secondo, "d/e", 0, 0, {}}, "solo-secondo d/e\n"},
      {{Scarto::grandezza, "g", 3, 18446744073709551615ULL, {}}, "grandezza g 3 18446744073709551615\n"},
      {{Scarto::tipo, "t", 0, 0, {}, TipoVoce::file, TipoVoce::directory}, "tipo t file directory\n"},
      {{Scarto::tipo, "t", 0, 0, {}, TipoVoce::collegamento, TipoVoce::altro}, "tipo t collegamento altro\n"},
      {{Scarto::solo_primo, "l", 0, 0, {}, TipoVoce::collegamento, TipoVoce::ignoto}, "solo-primo l collegamento\n"},
      {{Scarto::solo_secondo, "d", 0, 0, {}, TipoVoce::ignoto, TipoVoce::directory}, "solo-secondo d directory\n"},
      {{Scarto::collegamento, "ln", 0, 0, {}}, "collegamento ln\n"},
      // The lines of an earlier version, which name no type.
      {{Scarto::tipo, "t", 0, 0, {}}, "tipo t\n"},
      {{Scarto::errore, "e", 0, 0, "primo albero: permesso negato"}, "errore e primo albero: permesso negato\n"},
      // How to make the second tree into the first.
      {{Scarto::crea, "n/f", 0644, 12, {}, TipoVoce::file}, "crea n/f file 0644 12\n"},
      {{Scarto::crea, "n", 07755, 0, {}, TipoVoce::directory}, "crea n directory 7755\n"},
      {{Scarto::crea, "l", 0, 0, {}, TipoVoce::collegamento, TipoVoce::ignoto, 0, "../a b"},
       "crea l collegamento ../a\\x20b\n"},
      {{Scarto::togli, "v", 0, 0, {}, TipoVoce::ignoto, TipoVoce::directory}, "togli v directory\n"},
      {{Scarto::lunghezza, "g", 28, 5, {}, TipoVoce::ignoto, TipoVoce::ignoto, 1}, "lunghezza g 28 5 1\n"},
      {{Scarto::lunghezza, "s", 0, 20, {}, TipoVoce::ignoto, TipoVoce::ignoto, 0}, "lunghezza s 0 20 0\n"},
      {{Scarto::modo, "m", 0600, 0644, {}}, "modo m 0600 0644\n"},
      // Space, line feed, tab, backslash, DEL and byte 1 as \xHH; UTF-8 as it is.
      {{Scarto::diverso, "sp ace\nnl\t\\\x7F\x01\xC3\xA8", 1, 0, {}},
       "diverso sp\\x20ace\\x0anl\\x09\\x5c\\x7f\\x01\xC3\xA8 1\n"},
  };
  for (const CasoRiga& caso : casi) {
    EXPECT_EQ(scrivi_riga_albero(caso.riga), caso.testo);
    const std::string senza_a_capo = caso.testo.substr(0, caso.testo.size() - 1);
    const std::optional<RigaAlbero> letta = leggi_riga_albero(senza_a_capo);
    ASSERT_TRUE(letta.has_value()) << caso.testo;
    EXPECT_EQ(*letta, caso.riga) << caso.testo;
  }
}

TEST(RigaAlberoTest, EveryByteOfAPathGoesAndComesBack) {
  std::string percorso;
  for (int c = 1; c < 256; ++c) percorso += static_cast<char>(c);
  const std::string scritto = percorso_scritto(percorso);
  EXPECT_EQ(scritto.find(' '), std::string::npos);
  EXPECT_EQ(scritto.find('\n'), std::string::npos);
  EXPECT_EQ(percorso_letto(scritto), percorso);
}

TEST(RigaAlberoTest, TextsThatAreNoLineAreRefused) {
  for (const char* testo : {"", "diverso", "diverso x", "diverso x y", "diverso x 3 4", "grandezza x 3",
                            "grandezza x 3 z", "tipo x y", "solo-primo", "solo-primo x extra", "errore x",
                            "errore x ", "uguale x", "diverso a\\x2 1", "diverso a\\y20 1", "diverso a\\x2G 1",
                            "diverso a\\ 1", "diverso \x01 1", "diverso x -1", "diverso x 99999999999999999999",
                            // A zero byte would cut the path the system opens short.
                            "diverso a\\x00b 1", "solo-primo \\x00", "tipo x file", "tipo x file directory altro",
                            "tipo x file cartella", "solo-primo x File", "solo-secondo x file file",
                            "collegamento x 1", "collegamento",
                            // The kinds that make the tree: every field, and no other.
                            "crea x", "crea x file", "crea x file 0644", "crea x file 644 1", "crea x file 0648 1",
                            "crea x file 0644 1 2", "crea x directory", "crea x directory 0755 1",
                            "crea x altro 0644", "crea x collegamento", "crea x collegamento a b",
                            "crea x collegamento \\x00", "togli x", "togli x altro", "togli x file 1",
                            "lunghezza x 1 2", "lunghezza x 3 3 0", "lunghezza x 1 2 3 4", "modo x 0644",
                            "modo x 0644 10000", "modo x 0644 0644 0"}) {
    EXPECT_FALSE(leggi_riga_albero(testo).has_value()) << testo;
  }
}

TEST(RigaAlberoTest, AZeroByteIsNoPath) {
  EXPECT_EQ(percorso_letto("a\\x00"), std::nullopt);
  EXPECT_EQ(percorso_letto("a\\x01"), std::string("a\x01"));
}

TEST(PercorsoCodiceTest, EachPathHasItsPlaceAndTheDirectoriesThatCouldBeTakenForSomethingElseAMark) {
  const std::pair<const char*, const char*> casi[] = {
      {"f", "f.ccc"},
      {"a/b/f", "a/b/f.ccc"},
      {"ELENCO", "ELENCO.ccc"},
      {"ELENCO/f", "ELENCO.ccd/f.ccc"},
      {"ELENCO.in-corso/f", "ELENCO.in-corso.ccd/f.ccc"},
      {"ELENCOx/f", "ELENCOx.ccd/f.ccc"},
      {"s/ELENCO/f", "s/ELENCO/f.ccc"},  // below the top no list is met
      {"x.ccc/g", "x.ccc.ccd/g.ccc"},
      {"x.ccd/g", "x.ccd.ccd/g.ccc"},
      {"a/.pelvaro-Ab12Cd/g", "a/.pelvaro-Ab12Cd.ccd/g.ccc"},
      {"x.cc/y.ccdd/g", "x.cc/y.ccdd/g.ccc"},
  };
  for (const auto& [percorso, atteso] : casi) EXPECT_EQ(percorso_codice(percorso), atteso) << percorso;
}

// Over every path of up to three names from a set made to meet each rule,
// no code is where another is, nor where a directory of codes, the list or
// the mark is.
TEST(PercorsoCodiceTest, NoTwoPathsMeetAndNoneMeetsTheListOrTheMark) {
  const std::vector<std::string> nomi = {"a",          "a.ccc",      "a.ccd",  "a.ccc.ccd", "a.ccd.ccd", "ELENCO",
                                         "ELENCO.ccd", "ELENCO.ccc", "ELENCO.in-corso", ".pelvaro-abcdef", ".pelvaro-abcdef.ccd"};
  std::vector<std::string> percorsi;
  for (const std::string& a : nomi) {
    percorsi.push_back(a);
    for (const std::string& b : nomi) {
      percorsi.push_back(a + "/" + b);
      for (const std::string& c : nomi) percorsi.push_back(a + "/" + b + "/" + c);
    }
  }
  std::set<std::string> codici;
  std::set<std::string> cartelle;
  for (const std::string& p : percorsi) {
    const std::string codice = percorso_codice(p);
    EXPECT_TRUE(codici.insert(codice).second) << p;
    for (std::size_t barra = codice.find('/'); barra != std::string::npos; barra = codice.find('/', barra + 1)) {
      cartelle.insert(codice.substr(0, barra));
    }
  }
  for (const std::string& c : codici) EXPECT_EQ(cartelle.count(c), 0U) << c;
  for (const char* proprio : {kNomeElenco, kNomeInCorso}) {
    EXPECT_EQ(codici.count(proprio), 0U) << proprio;
    EXPECT_EQ(cartelle.count(proprio), 0U) << proprio;
  }
  // Each directory of codes is the one directory of the trees it stands
  // for: two of them never meet.
  std::set<std::string> da_cartelle;
  for (const std::string& p : percorsi) {
    const std::string codice = percorso_codice(p + "/f");
    da_cartelle.insert(codice.substr(0, codice.rfind('/')));
  }
  EXPECT_EQ(da_cartelle.size(), percorsi.size());
}

}  // namespace
}  // namespace pelvaro
