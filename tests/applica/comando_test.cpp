/*
 * Feeds leggi_comando a table of argument lists and compares the Comando it returns, field by
 * field, with the one expected. The lists hold only the words after the program name, so {"C",
 * "B"} is a code file and a target. Accepted rows expect an empty sbaglio; refused ones expect
 * Azione::sbagliata, the exact message and no names. Some fields are compared only for certain
 * actions, as the loop at the end decides.
 */
#include "applica/comando.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelvaro {
namespace {

// One row of the table. Rows are filled by position, so the order of the fields is part of every
// row: a new field belongs at the end, with a default, or the existing rows change meaning. A row
// that sets subito has to spell out annulla and stato_sbaglio first.
struct Caso {
  std::vector<std::string> argomenti;
  Azione azione;
  // Both names are empty in every refused row, even when the words held them: {"C", "B", "D"}
  // expects neither "C" nor "B".
  std::string codice, bersaglio, sbaglio;
  std::string annulla = "";
  // 2 when --verifica was given as an option, in full or by a prefix, and 1 otherwise. It counts
  // even after the word that is wrong: "C", "B", "-x", "--verif" complains of -x and still expects
  // 2. As the value of --annulla it is not an option, so "--annulla", "--verifica", "C", "B", "-x"
  // expects 1.
  int stato_sbaglio = 1;
  // Compared in refused rows too: --elenca with --subito expects false here although the option
  // was among the words.
  bool subito = false;
  bool dispositivo = false;
};

TEST(Comando, WhatTheWordsAskFor) {
  // The same message serves for no name, one or three; after "--" the words --annulla, U and C are
  // three names.
  const std::string due_nomi = "servono due nomi: il file del codice e il file da correggere";
  // The rows also fix which complaint wins and how it is worded. "--ver" fits both --verifica and
  // --version and is refused, while "--verif" fits one. "-h" with a name is reported as '--help'.
  // "--annulla=" gets the message of a missing value. --elenca and --verifica give the same text
  // in either order.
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
      // Options among and after the names, as GNU programs take them; "--"
      // ends them wherever it stands.
      {{"C", "-B"}, Azione::sbagliata, "", "", "opzione sconosciuta '-B'"},
      {{"C", "--", "-B"}, Azione::applica, "C", "-B", ""},
      {{"C", "--verifica"}, Azione::sbagliata, "", "", due_nomi, "", 2},
      {{"C", "B", "--elenco"}, Azione::sbagliata, "", "", "opzione sconosciuta '--elenco'"},
      {{"C", "--", "B"}, Azione::applica, "C", "B", ""},
      {{"C", "B", "--annulla", "U"}, Azione::applica, "C", "B", "", "U"},
      {{"C", "--verifica", "B"}, Azione::verifica, "C", "B", "", "", 2},
      // Long options by any prefix that names only one.
      {{"--el", "C"}, Azione::elenca, "C", "", ""},
      {{"--verif", "C", "B"}, Azione::verifica, "C", "B", "", "", 2},
      {{"--ann", "U", "C", "B"}, Azione::applica, "C", "B", "", "U"},
      {{"--an=U", "C", "B"}, Azione::applica, "C", "B", "", "U"},
      {{"--ver", "C", "B"}, Azione::sbagliata, "", "", "opzione ambigua '--ver' (--verifica, --version)"},
      {{"--elenca=1", "C"}, Azione::sbagliata, "", "", "l'opzione '--elenca' non vuole un valore"},
      {{"--elenca", "C", "--verifica"}, Azione::sbagliata, "", "", "--elenca non va insieme a --verifica", "", 2},
      {{"--elenca"}, Azione::sbagliata, "", "", "--elenca vuole un solo file del codice"},
      {{"--elenca", "C", "B"}, Azione::sbagliata, "", "", "--elenca vuole un solo file del codice"},
      {{"--help", "C"}, Azione::sbagliata, "", "", "'--help' va usato da solo"},
      {{"--version", "C", "B"}, Azione::sbagliata, "", "", "'--version' va usato da solo"},
      {{"C", "B", "--version"}, Azione::sbagliata, "", "", "'--version' va usato da solo"},
      {{"-h", "C"}, Azione::sbagliata, "", "", "'--help' va usato da solo"},
      // The undo code and the check.
      {{"--annulla", "U", "C", "B"}, Azione::applica, "C", "B", "", "U"},
      {{"--annulla=U", "C", "B"}, Azione::applica, "C", "B", "", "U"},
      {{"--annulla", "-U", "C", "B"}, Azione::applica, "C", "B", "", "-U"},  // a value, whatever it looks like
      {{"--annulla", "--verifica", "C", "B"}, Azione::applica, "C", "B", "", "--verifica"},
      {{"--", "--annulla", "U", "C"}, Azione::sbagliata, "", "", due_nomi},
      {{"--annulla"}, Azione::sbagliata, "", "", "--annulla vuole il nome del file di annullamento"},
      {{"--annulla=", "C", "B"}, Azione::sbagliata, "", "", "--annulla vuole il nome del file di annullamento"},
      {{"--annulla", "U", "--annulla=V", "C", "B"}, Azione::sbagliata, "", "", "--annulla va dato una volta sola"},
      {{"--annulla", "U", "C"}, Azione::sbagliata, "", "", due_nomi},
      {{"--verifica", "C", "B"}, Azione::verifica, "C", "B", "", "", 2},
      {{"--verifica"}, Azione::sbagliata, "", "", due_nomi, "", 2},
      {{"--verifica", "-x", "C", "B"}, Azione::sbagliata, "", "", "opzione sconosciuta '-x'", "", 2},
      {{"-x", "--verifica", "C", "B"}, Azione::sbagliata, "", "", "opzione sconosciuta '-x'", "", 2},
      {{"C", "B", "-x", "--verif"}, Azione::sbagliata, "", "", "opzione sconosciuta '-x'", "", 2},
      {{"--annulla", "--verifica", "C", "B", "-x"}, Azione::sbagliata, "", "", "opzione sconosciuta '-x'"},
      {{"--", "--verifica", "C"}, Azione::applica, "--verifica", "C", ""},
      {{"--verifica", "--annulla", "U", "C", "B"}, Azione::sbagliata, "", "",
       "--verifica non va insieme a --annulla", "", 2},
      {{"--elenca", "--verifica", "C"}, Azione::sbagliata, "", "", "--elenca non va insieme a --verifica", "", 2},
      {{"--elenca", "--annulla", "U", "C"}, Azione::sbagliata, "", "", "--elenca non va insieme a --annulla"},
      // A locked target refused at once instead of waited for.
      {{"--subito", "C", "B"}, Azione::applica, "C", "B", "", "", 1, true},
      {{"--annulla", "U", "--subito", "C", "B"}, Azione::applica, "C", "B", "", "U", 1, true},
      {{"--subito", "--verifica", "C", "B"}, Azione::verifica, "C", "B", "", "", 2, true},
      {{"C", "--subito", "B"}, Azione::applica, "C", "B", "", "", 1, true},  // among the names, as GNU programs take them
      {{"--elenca", "--subito", "C"}, Azione::sbagliata, "", "", "--elenca non va insieme a --subito"},
      // A block device as the target, written in place only when asked for.
      {{"--dispositivo", "C", "/dev/sdb"}, Azione::applica, "C", "/dev/sdb", "", "", 1, false, true},
      {{"C", "/dev/sdb", "--disp"}, Azione::applica, "C", "/dev/sdb", "", "", 1, false, true},
      {{"--annulla", "U", "--dispositivo", "C", "B"}, Azione::applica, "C", "B", "", "U", 1, false, true},
      {{"--verifica", "--dispositivo", "C", "B"}, Azione::verifica, "C", "B", "", "", 2, false, true},
      {{"--elenca", "--dispositivo", "C"}, Azione::sbagliata, "", "", "--dispositivo non va insieme a --elenca"},
      {{"--albero", "--dispositivo", "C", "B"}, Azione::sbagliata, "", "", "--dispositivo non va insieme a --albero"},
  };
  for (const Caso& caso : casi) {
    // Names the failing row by its words; the EXPECT checks let the later rows run after a
    // failure.
    SCOPED_TRACE(testing::PrintToString(caso.argomenti));
    const Comando c = leggi_comando(caso.argomenti);
    EXPECT_EQ(c.azione, caso.azione);
    EXPECT_EQ(c.codice, caso.codice);
    EXPECT_EQ(c.bersaglio, caso.bersaglio);
    EXPECT_EQ(c.sbaglio, caso.sbaglio);
    // Outside the apply rows the parsed value is compared with itself, which leaves annulla open
    // there.
    EXPECT_EQ(c.annulla, caso.azione == Azione::applica ? caso.annulla : c.annulla);
    // Same device: the status matters only for a refused command, so the 2 in an accepted
    // --verifica row is not compared.
    EXPECT_EQ(c.stato_sbaglio, caso.azione == Azione::sbagliata ? caso.stato_sbaglio : c.stato_sbaglio);
    EXPECT_EQ(c.subito, caso.subito);
    // A refused command may carry either value of dispositivo, so the rows that combine it with
    // --elenca or --albero leave it at its default.
    if (c.azione != Azione::sbagliata) {
      EXPECT_EQ(c.dispositivo, caso.dispositivo);
    }
  }
}

}  // namespace
}  // namespace pelvaro
