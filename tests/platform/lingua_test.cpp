// The English catalogue and its keys: every English text fits the cells of
// its Italian, and every text of the programs has its English.

#include "platform/lingua.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pelvaro {
namespace {

TEST(ChiaveCatalogo, UTF8AsItIsAndCP437AsItsGlyphs) {
  struct Caso {
    std::string testo;
    std::string chiave;
  };
  // The byte 0x95 alone is not valid UTF-8, so it is read as CP437 and its glyph ò comes out as
  // the two bytes C3 B2.
  const Caso casi[] = {
      {"File uguali!\n", "File uguali!\n"},
      {"non pu\x95 essere", "non pu\xC3\xB2 essere"},
      {"gi\x85 \x8A pi\x97", "gi\xC3\xA0 \xC3\xA8 pi\xC3\xB9"},
      {"\xDB\n", "\xE2\x96\x88\n"},
      // Already UTF-8, as the --help texts are written.
      {"d\xC3\xA0 la posizione", "d\xC3\xA0 la posizione"},
      // A number's placeholder stays the byte it is.
      {"Differenze:\x7F\n", "Differenze:\x7F\n"},
  };
  for (const Caso& c : casi) EXPECT_EQ(chiave_catalogo(c.testo), c.chiave) << c.testo;
}

struct Voce {
  std::vector<std::string> commenti;
  std::string msgid;
  std::string msgstr;
};

// Takes what lies between the first and the last quote, so a leading msgid or msgstr drops out and
// escaped quotes inside stay. The line must hold both quotes.
std::string senza_escape(const std::string& riga) {
  const std::size_t da = riga.find('"');
  const std::size_t a = riga.rfind('"');
  std::string out;
  for (std::size_t i = da + 1; i < a; ++i) {
    if (riga[i] != '\\') {
      out += riga[i];
      continue;
    }
    // Steps over the escaped character too, so an escaped backslash before an n gives a backslash
    // and an n, not a newline.
    const char c = riga[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

// The entries of a PO file, the header left out.
std::vector<Voce> leggi_po(const std::string& percorso) {
  std::ifstream file(percorso);
  EXPECT_TRUE(file) << percorso;
  std::vector<Voce> voci;
  Voce voce;
  // Points at the field of voce that continuation lines extend; null between entries, so a stray
  // quoted line is ignored.
  std::string* campo = nullptr;
  std::string riga;
  const auto chiudi = [&] {
    // The header has an empty msgid, and so has the blank entry left by repeated empty lines:
    // neither is kept.
    if (!voce.msgid.empty()) voci.push_back(voce);
    voce = Voce{};
    campo = nullptr;
  };
  while (std::getline(file, riga)) {
    if (riga.empty()) {
      chiudi();
    } else if (riga[0] == '#') {
      voce.commenti.push_back(riga);
    } else if (riga.starts_with("msgid ")) {
      campo = &voce.msgid;
      *campo += senza_escape(riga);
    } else if (riga.starts_with("msgstr ")) {
      campo = &voce.msgstr;
      *campo += senza_escape(riga);
    } else if (riga[0] == '"' && campo != nullptr) {
      *campo += senza_escape(riga);
    }
  }
  // The last entry may have no empty line after it to close it.
  chiudi();
  return voci;
}

// The whole comment line must match, "# " included.
bool segnata(const Voce& v, const std::string& segno) {
  for (const std::string& c : v.commenti) {
    if (c == "# " + segno) return true;
  }
  return false;
}

std::vector<std::string> righe(const std::string& testo) {
  // Starts with one line, so the result has one more than the newlines: "a\n" gives "a" and "",
  // and an empty text gives one empty line.
  std::vector<std::string> out(1);
  for (const char c : testo) {
    if (c == '\n') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Cells a UTF-8 line takes: one per character.
std::size_t celle(const std::string& riga) {
  std::size_t n = 0;
  // Continuation bytes (10xxxxxx) are not counted: "pu\xC3\xB2" is four bytes but three cells.
  for (const char c : riga) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(CatalogoInglese, EveryTextFitsTheCellsOfItsItalian) {
  const std::vector<Voce> voci = leggi_po(PELVARO_PO_DIR "/en.po");
  ASSERT_GT(voci.size(), 100u);
  for (const Voce& v : voci) {
    SCOPED_TRACE(v.msgid);
    ASSERT_FALSE(v.msgstr.empty());
    for (const char c : v.msgstr) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "not ASCII: " << v.msgstr;
    // Such a text must still be present and ASCII, but its lines, widths and number placeholders
    // are not compared.
    if (segnata(v, "free layout")) continue;
    const std::vector<std::string> it = righe(v.msgid);
    const std::vector<std::string> en = righe(v.msgstr);
    ASSERT_EQ(it.size(), en.size()) << v.msgstr;
    for (std::size_t i = 0; i < it.size(); ++i) {
      // Only the width limit is waived for a part of a line; trailing blanks and placeholders are
      // still checked.
      if (!segnata(v, "part of a line")) {
        EXPECT_LE(celle(en[i]), celle(it[i])) << "'" << en[i] << "'";
      }
      // A text that blanks what a longer one left (its trailing blanks)
      // blanks as much.
      if (it[i].ends_with("  ")) {
        EXPECT_EQ(celle(en[i]), celle(it[i])) << "'" << en[i] << "'";
      }
      // Counted line by line, so a number cannot move to another line of the text.
      EXPECT_EQ(std::count(en[i].begin(), en[i].end(), '\x7F'), std::count(it[i].begin(), it[i].end(), '\x7F'))
          << "the numbers of '" << en[i] << "'";
    }
  }
}

TEST(CatalogoInglese, HasEveryTextOfTheTemplateAndNoOther) {
  // Compared both ways, so a missing translation and a leftover one each fail with their own text.
  std::set<std::string> modello;
  for (const Voce& v : leggi_po(PELVARO_PO_DIR "/pelvaro.pot")) modello.insert(v.msgid);
  std::set<std::string> tradotti;
  for (const Voce& v : leggi_po(PELVARO_PO_DIR "/en.po")) tradotti.insert(v.msgid);
  for (const std::string& t : modello) EXPECT_TRUE(tradotti.contains(t)) << "no English for: " << t;
  for (const std::string& t : tradotti) EXPECT_TRUE(modello.contains(t)) << "not a text of the programs: " << t;
}

}  // namespace
}  // namespace pelvaro
