#include "applica/comando.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelvaro {
namespace {

struct Caso {
  std::vector<std::string> argomenti;
  Azione azione;
  std::string codice, bersaglio, sbaglio;
};

TEST(Comando, WhatTheWordsAskFor) {
  const std::string due_nomi = "servono due nomi: il file del codice e il file da correggere";
  const Caso casi[] = {
      {{"C", "B"}, Azione::applica, "C", "B", ""},
      {{"--", "-C", "-B"}, Azione::applica, "-C", "-B", ""},
      {{"--", "C", "--"}, Azione::applica, "C", "--", ""},
      {{"-", "B"}, Azione::applica, "-", "B", ""},  // "-" alone is a name
      {{"--elenca", "C"}, Azione::elenca, "C", "", ""},
      {{"--elenca", "--", "--elenca"}, Azione::elenca, "--elenca", "", ""},
      {{"--help"}, Azione::aiuto, "", "", ""},
      {{"-h"}, Azione::aiuto, "", "", ""},
      {{"--version"}, Azione::versione, "", "", ""},
      {{}, Azione::sbagliata, "", "", due_nomi},
      {{"C"}, Azione::sbagliata, "", "", due_nomi},
      {{"C", "B", "D"}, Azione::sbagliata, "", "", due_nomi},
      {{"-x", "C", "B"}, Azione::sbagliata, "", "", "opzione sconosciuta '-x'"},
      {{"C", "B", "--elenco"}, Azione::sbagliata, "", "", "opzione sconosciuta '--elenco'"},
      {{"--elenca"}, Azione::sbagliata, "", "", "--elenca vuole un solo file del codice"},
      {{"--elenca", "C", "B"}, Azione::sbagliata, "", "", "--elenca vuole un solo file del codice"},
      {{"--help", "C"}, Azione::sbagliata, "", "", "'--help' va usato da solo"},
      {{"C", "B", "--version"}, Azione::sbagliata, "", "", "'--version' va usato da solo"},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(testing::PrintToString(caso.argomenti));
    const Comando c = leggi_comando(caso.argomenti);
    EXPECT_EQ(c.azione, caso.azione);
    EXPECT_EQ(c.codice, caso.codice);
    EXPECT_EQ(c.bersaglio, caso.bersaglio);
    EXPECT_EQ(c.sbaglio, caso.sbaglio);
  }
}

}  // namespace
}  // namespace pelvaro
