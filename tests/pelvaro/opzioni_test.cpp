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
  std::string sconosciuta;
};

TEST(OpzioniTest, OptionsComeBeforeTheNamesAndAreTakenOutBeforeTheyAreCounted) {
  const Caso casi[] = {
      // without options nothing changes: every argument is a name
      {{}, Richiesta::confronto, false, false, {}, ""},
      {{"a", "b"}, Richiesta::confronto, false, false, {"a", "b"}, ""},
      {{"a", "b", "c"}, Richiesta::confronto, false, false, {"a", "b", "c"}, ""},
      // both options, long and short, alone and together
      {{"--senza-fermate", "a", "b", "c"}, Richiesta::confronto, true, false, {"a", "b", "c"}, ""},
      {{"--esito", "a", "b"}, Richiesta::confronto, false, true, {"a", "b"}, ""},
      {{"--esito", "--senza-fermate", "a", "b", "c"}, Richiesta::confronto, true, true, {"a", "b", "c"}, ""},
      {{"-s", "a", "b"}, Richiesta::confronto, true, false, {"a", "b"}, ""},
      {{"-e", "a", "b"}, Richiesta::confronto, false, true, {"a", "b"}, ""},
      {{"-se", "a", "b"}, Richiesta::confronto, true, true, {"a", "b"}, ""},
      {{"--senza-fermate"}, Richiesta::confronto, true, false, {}, ""},
      // after the first name, an option's spelling is a name
      {{"a", "--esito", "c"}, Richiesta::confronto, false, false, {"a", "--esito", "c"}, ""},
      {{"-s", "a", "-e"}, Richiesta::confronto, true, false, {"a", "-e"}, ""},
      // "--" ends the options; a lone "-" is a name
      {{"--", "-s", "b"}, Richiesta::confronto, false, false, {"-s", "b"}, ""},
      {{"-s", "--", "--", "b"}, Richiesta::confronto, true, false, {"--", "b"}, ""},
      {{"--"}, Richiesta::confronto, false, false, {}, ""},
      {{"-", "b"}, Richiesta::confronto, false, false, {"-", "b"}, ""},
      // help and version
      {{"--help"}, Richiesta::aiuto, false, false, {}, ""},
      {{"-h"}, Richiesta::aiuto, false, false, {}, ""},
      {{"--version"}, Richiesta::versione, false, false, {}, ""},
      {{"--version", "--help"}, Richiesta::aiuto, false, false, {}, ""},
      {{"a", "--help"}, Richiesta::confronto, false, false, {"a", "--help"}, ""},
      // unknown options are named as typed
      {{"-x", "a", "b"}, Richiesta::sconosciuta, false, false, {}, "-x"},
      {{"--senza-fermata", "a", "b"}, Richiesta::sconosciuta, false, false, {}, "--senza-fermata"},
      {{"--esito=2", "a"}, Richiesta::sconosciuta, false, false, {}, "--esito=2"},
      {{"-sx", "a", "b"}, Richiesta::sconosciuta, false, false, {}, "-x"},
      {{"--SENZA-FERMATE"}, Richiesta::sconosciuta, false, false, {}, "--SENZA-FERMATE"},
  };
  for (const Caso& c : casi) {
    const RigaComando r = leggi_opzioni(c.argomenti);
    const std::string come = testing::PrintToString(c.argomenti);
    EXPECT_EQ(r.richiesta, c.richiesta) << come;
    if (c.richiesta == Richiesta::sconosciuta) {
      EXPECT_EQ(r.sconosciuta, c.sconosciuta) << come;
      continue;
    }
    EXPECT_EQ(r.opzioni.senza_fermate, c.senza_fermate) << come;
    EXPECT_EQ(r.opzioni.esito, c.esito) << come;
    if (c.richiesta == Richiesta::confronto) {
      EXPECT_EQ(r.nomi, c.nomi) << come;
    }
  }
}

}  // namespace
}  // namespace pelvaro
