#include "pelvaro/opzioni.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelvaro {
namespace {

using Parole = std::vector<std::string>;

struct Caso {
  Parole argomenti;
  Richiesta richiesta;
  bool senza_fermate;
  bool esito;
  Parole nomi;
  std::string sbaglio;
};

TEST(OpzioniTest, OptionsStandAnywhereAndAreTakenOutBeforeTheNamesAreCounted) {
  const std::string troppi4 = "troppi nomi (4): con le opzioni ne vanno al massimo tre, PRIMO SECONDO [CODICE]";
  const Caso casi[] = {
      // without options nothing changes: every argument is a name
      {{}, Richiesta::confronto, false, false, {}, ""},
      {{"a", "b"}, Richiesta::confronto, false, false, {"a", "b"}, ""},
      {{"a", "b", "c"}, Richiesta::confronto, false, false, {"a", "b", "c"}, ""},
      {{"a", "b", "c", "d", "e"}, Richiesta::confronto, false, false, {"a", "b", "c", "d", "e"}, ""},
      // both options, long and short, alone and together
      {{"--senza-fermate", "a", "b", "c"}, Richiesta::confronto, true, false, {"a", "b", "c"}, ""},
      {{"--esito", "a", "b"}, Richiesta::confronto, false, true, {"a", "b"}, ""},
      {{"--esito", "--senza-fermate", "a", "b", "c"}, Richiesta::confronto, true, true, {"a", "b", "c"}, ""},
      {{"-s", "a", "b"}, Richiesta::confronto, true, false, {"a", "b"}, ""},
      {{"-e", "a", "b"}, Richiesta::confronto, false, true, {"a", "b"}, ""},
      {{"-se", "a", "b"}, Richiesta::confronto, true, true, {"a", "b"}, ""},
      {{"--senza-fermate"}, Richiesta::confronto, true, false, {}, ""},
      // quiet is for the status: it never reads a key and gives that of --esito
      {{"-q", "a", "b"}, Richiesta::confronto, true, true, {"a", "b"}, ""},
      {{"--silenzioso", "-e", "a", "b"}, Richiesta::confronto, true, true, {"a", "b"}, ""},
      {{"-x", "-q", "a", "b"}, Richiesta::sbagliata, true, true, {}, "opzione sconosciuta '-x'"},
      // among the names, as GNU programs take them; the names keep their order
      {{"a", "--esito", "c"}, Richiesta::confronto, false, true, {"a", "c"}, ""},
      {{"-s", "a", "-e"}, Richiesta::confronto, true, true, {"a"}, ""},
      {{"a", "b", "c", "-s"}, Richiesta::confronto, true, false, {"a", "b", "c"}, ""},
      // a long option by any prefix that names only it
      {{"--sen", "--es", "a", "b"}, Richiesta::confronto, true, true, {"a", "b"}, ""},
      {{"--e", "a", "b"}, Richiesta::confronto, false, true, {"a", "b"}, ""},
      {{"--s", "a", "b"}, Richiesta::sbagliata, false, false, {},
       "opzione ambigua '--s' (--senza-fermate, --silenzioso)"},
      // "--" ends the options; a lone "-" is a name
      {{"--", "-s", "b"}, Richiesta::confronto, false, false, {"-s", "b"}, ""},
      {{"-s", "--", "--", "b"}, Richiesta::confronto, true, false, {"--", "b"}, ""},
      {{"a", "--", "-e"}, Richiesta::confronto, false, false, {"a", "-e"}, ""},
      {{"--"}, Richiesta::confronto, false, false, {}, ""},
      {{"-", "b"}, Richiesta::confronto, false, false, {"-", "b"}, ""},
      // help and version
      {{"--help"}, Richiesta::aiuto, false, false, {}, ""},
      {{"-h"}, Richiesta::aiuto, false, false, {}, ""},
      {{"--version"}, Richiesta::versione, false, false, {}, ""},
      {{"--version", "--help"}, Richiesta::aiuto, false, false, {}, ""},
      {{"a", "--help"}, Richiesta::aiuto, false, false, {}, ""},
      {{"--vers"}, Richiesta::versione, false, false, {}, ""},
      // mistakes, each named as typed
      {{"-x", "a", "b"}, Richiesta::sbagliata, false, false, {}, "opzione sconosciuta '-x'"},
      {{"--senza-fermata", "a", "b"}, Richiesta::sbagliata, false, false, {},
       "opzione sconosciuta '--senza-fermata'"},
      {{"--esito=2", "a"}, Richiesta::sbagliata, false, false, {}, "l'opzione '--esito' non vuole un valore"},
      {{"--es=2", "a"}, Richiesta::sbagliata, false, false, {}, "l'opzione '--esito' non vuole un valore"},
      {{"-sx", "a", "b"}, Richiesta::sbagliata, true, false, {}, "opzione sconosciuta '-x'"},
      {{"--SENZA-FERMATE"}, Richiesta::sbagliata, false, false, {}, "opzione sconosciuta '--SENZA-FERMATE'"},
      // an option after the mistake still counts, for the exit status
      {{"-x", "-e", "a", "b"}, Richiesta::sbagliata, false, true, {}, "opzione sconosciuta '-x'"},
      // with any option, four names or more are a mistake, not print mode
      {{"-s", "a", "b", "c", "d"}, Richiesta::sbagliata, true, false, {}, troppi4},
      {{"--esito", "a", "b", "c d", "e"}, Richiesta::sbagliata, false, true, {}, troppi4},
      {{"a", "b", "c", "d", "--progresso"}, Richiesta::sbagliata, false, false, {}, troppi4},
      {{"--", "a", "b", "c", "d"}, Richiesta::confronto, false, false, {"a", "b", "c", "d"}, ""},
  };
  for (const Caso& c : casi) {
    const RigaComando r = leggi_opzioni(c.argomenti);
    SCOPED_TRACE(testing::PrintToString(c.argomenti));
    EXPECT_EQ(r.richiesta, c.richiesta);
    EXPECT_EQ(r.sbaglio, c.sbaglio);
    EXPECT_EQ(r.opzioni.esito, c.esito);
    if (c.richiesta == Richiesta::confronto) {
      EXPECT_EQ(r.opzioni.senza_fermate, c.senza_fermate);
      EXPECT_EQ(r.nomi, c.nomi);
    }
  }
}

// Quiet shows no question, so it never stops at one; the progress line
// changes nothing of the run itself.
TEST(OpzioniTest, QuietRunsWithoutStops) {
  struct Caso2 {
    Parole argomenti;
    bool silenzioso, senza_fermate, progresso;
  };
  const Caso2 casi[] = {
      {{"-q", "a", "b"}, true, true, false},
      {{"--silenzioso", "a", "b", "c"}, true, true, false},
      {{"--sil", "a", "b"}, true, true, false},
      {{"--progresso", "a", "b"}, false, false, true},
      {{"-qe", "--pro", "a", "b"}, true, true, true},
  };
  for (const Caso2& c : casi) {
    SCOPED_TRACE(testing::PrintToString(c.argomenti));
    const RigaComando r = leggi_opzioni(c.argomenti);
    ASSERT_EQ(r.richiesta, Richiesta::confronto) << r.sbaglio;
    EXPECT_EQ(r.opzioni.silenzioso, c.silenzioso);
    EXPECT_EQ(r.opzioni.senza_fermate, c.senza_fermate);
    EXPECT_EQ(r.opzioni.progresso, c.progresso);
  }
}

}  // namespace
}  // namespace pelvaro
