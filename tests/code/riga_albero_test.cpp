// The lines of a tree's list: each word with what it carries, paths with
// spaces, line feeds and other control bytes written so that a line splits
// at its spaces, and every text that is no line refused.

#include <gtest/gtest.h>

#include <string>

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
      {{Scarto::tipo, "t", 0, 0, {}}, "tipo t\n"},
      {{Scarto::errore, "e", 0, 0, "primo albero: permesso negato"}, "errore e primo albero: permesso negato\n"},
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
                            "diverso a\\ 1", "diverso \x01 1", "diverso x -1", "diverso x 99999999999999999999"}) {
    EXPECT_FALSE(leggi_riga_albero(testo).has_value()) << testo;
  }
}

}  // namespace
}  // namespace pelvaro
