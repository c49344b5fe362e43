// The view on a headless screen with scripted keys and a fake clock: what
// it shows, where the keys take it, and a long search that Esc stops.

#include "vedi/vista.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace pelvaro {
namespace {

using test::ScratchDir;

// Two queues feed the view: tasti holds the keys it waits for, durante those that turn up while it
// polls. A key of durante is handed out only after kbhit has announced it, so a test can place it
// in the middle of a search.
class FintaConsole : public Console {
 public:
  FintaConsole(int righe, int colonne) : schermo(righe, colonne) {}
  ScreenModel& screen() override { return schermo; }
  int getch() override {
    // An announced key goes ahead of the script and skips the all_attesa hook, so the screens a
    // test collects are those of real waits.
    const bool digitato = pronto && !durante.empty();
    if (all_attesa && !digitato) all_attesa(schermo);
    std::deque<int>& da = digitato ? durante : tasti;
    // A script that has run out gives kEndOfInput here instead of blocking the test.
    if (da.empty()) return kEndOfInput;
    const int k = da.front();
    da.pop_front();
    // The screen changes size before the key is returned, so the view already finds the new size
    // when it handles kNuovaGrandezza.
    if (k == kNuovaGrandezza) schermo.resize(nuove_righe, nuove_colonne);
    return k;
  }
  // Keys typed while a search runs come after `attesa_tasti` polls.
  bool kbhit() override {
    // Keys left in tasti are not reported here, so the script for after a search cannot interrupt
    // it.
    if (durante.empty()) return false;
    if (attesa_tasti > 0) {
      --attesa_tasti;
      return false;
    }
    pronto = true;
    return true;
  }
  void refresh() override {
    if (al_disegno) al_disegno(schermo);
  }
  // Time moves by scatto at each call and not with the real clock, so what depends on time comes
  // out the same on a slow machine.
  double now() override { return orologio += scatto; }
  void early_end_line(std::string_view) override {}

  void premi(const std::string& s) {
    // Through unsigned char a byte above 0x7F stays a positive key code where char is signed.
    for (char c : s) tasti.push_back(static_cast<unsigned char>(c));
  }
  // An extended key arrives as two codes, 0 and then its scan code, and so takes two calls of
  // getch and two waits.
  void esteso(int scan) {
    tasti.push_back(0);
    tasti.push_back(scan);
  }

  ScreenModel schermo;
  std::deque<int> tasti;
  std::deque<int> durante;
  int attesa_tasti = 0;
  bool pronto = false;
  double orologio = 100;
  double scatto = 0.001;
  int nuove_righe = 25, nuove_colonne = 80;
  std::function<void(const ScreenModel&)> all_attesa;  // at each wait for a key
  std::function<void(const ScreenModel&)> al_disegno;  // at each drawing during a search
};

// Blanks at the end are cut, so expected lines need no padding and an empty row gives "".
std::string riga(const ScreenModel& s, int r) {
  std::string t;
  for (int c = 0; c < s.cols(); ++c) t += static_cast<char>(s.at(r, c).glyph);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

class VistaTest : public ::testing::Test {
 protected:
  void file(const std::string& a, const std::string& b) {
    dir_.write("A", a);
    dir_.write("B", b);
    // A failed ASSERT leaves this helper alone, not the test that called it.
    ASSERT_EQ(coppia_.apri(dir_.file("A"), dir_.file("B")), 0);
  }

  // Runs the keys, keeping each screen shown at a wait.
  std::vector<std::string> esegui(FintaConsole& c, Vista& v, int riga_guardata) {
    std::vector<std::string> viste;
    // The hook refers to locals of this call, so the same console needs a new hook before it is
    // run again.
    c.all_attesa = [&](const ScreenModel& s) { viste.push_back(riga(s, riga_guardata)); };
    EXPECT_EQ(v.esegui(), 0);
    return viste;
  }

  // Members are destroyed in reverse order: the pair goes before the directory that holds its
  // files.
  ScratchDir dir_;
  Coppia coppia_;
};

TEST_F(VistaTest, NextAndPreviousGoFromDifferenceToDifferenceAcrossBlocks) {
  std::string a(4096, 'a'), b = a;
  // With blocks of 64 bytes, 63 and 64 lie on the two sides of a block edge; 0 and 4095 are the
  // ends of the file.
  for (std::size_t p : {0u, 63u, 64u, 2000u, 4095u}) b[p] = 'b';
  file(a, b);
  FintaConsole c(25, 80);
  Vista v(c, coppia_, nullptr, 64);
  // Sixteen keys give sixteen waits, and entry k of stato is the screen just before key k is
  // taken. The fifth "n" and the fifth "p" find nothing further and must leave the position alone;
  // from "c" on the line also gives the number of the difference.
  c.premi("nnnnnpppppc<n>pq");
  const std::vector<std::string> stato = esegui(c, v, 22);
  const std::vector<std::string> atteso = {
      "Pos. 1 (base 62: -1)  offset 00000000  differenza",
      "Pos. 64 (base 62: -12)  offset 0000003F  differenza",
      "Pos. 65 (base 62: -13)  offset 00000040  differenza",
      "Pos. 2.001 (base 62: -wh)  offset 000007D0  differenza",
      "Pos. 4.096 (base 62: -144)  offset 00000FFF  differenza",
      "Pos. 4.096 (base 62: -144)  offset 00000FFF  differenza",  // no further one
      "Pos. 2.001 (base 62: -wh)  offset 000007D0  differenza",
      "Pos. 65 (base 62: -13)  offset 00000040  differenza",
      "Pos. 64 (base 62: -12)  offset 0000003F  differenza",
      "Pos. 1 (base 62: -1)  offset 00000000  differenza",
      "Pos. 1 (base 62: -1)  offset 00000000  differenza",  // none before the first
      "Pos. 1 (base 62: -1)  offset 00000000  differenza 1 di 5",
      "Pos. 1 (base 62: -1)  offset 00000000  differenza 1 di 5",
      "Pos. 64 (base 62: -12)  offset 0000003F  differenza 2 di 5",
      "Pos. 4.096 (base 62: -144)  offset 00000FFF  differenza 5 di 5",
      "Pos. 2.001 (base 62: -wh)  offset 000007D0  differenza 4 di 5",
  };
  EXPECT_EQ(stato, atteso);
}

TEST_F(VistaTest, EscStopsALongSearchWhereTheViewWasAfterShowingProgress) {
  std::string a(1 << 20, 'x'), b = a;
  b.back() = 'y';
  file(a, b);
  FintaConsole c(25, 80);
  Vista v(c, coppia_, nullptr, 256);
  // One step to the right first, so that staying in place (1) can be told from falling back to the
  // start (0).
  c.esteso(kScanDestra);
  c.premi("n");  // the long search
  // Esc waits in its own queue; in tasti it would be read only after the search had ended.
  c.durante = {kEsc};
  c.attesa_tasti = 40;  // polls every 10 ms of fake time: Esc comes after 0.4 s
  std::vector<std::string> progresso;
  c.al_disegno = [&](const ScreenModel& s) { progresso.push_back(riga(s, 24)); };
  c.premi("q");
  const std::vector<std::string> stato = esegui(c, v, 24);
  ASSERT_FALSE(progresso.empty()) << "no progress shown";
  EXPECT_TRUE(progresso.front().starts_with("Ricerca in avanti: posizione ")) << progresso.front();
  EXPECT_TRUE(progresso.front().ends_with("%)  Esc interrompe")) << progresso.front();
  ASSERT_FALSE(stato.empty());
  // The last wait is the one for "q", after the search has given up.
  EXPECT_TRUE(stato.back().starts_with("Ricerca interrotta a posizione ")) << stato.back();
  EXPECT_EQ(v.posizione(), 1u) << "the view stays where it was";
}

TEST_F(VistaTest, TheLayoutFollowsTheWindowAndTheWidthKey) {
  file(std::string(300, 'a'), std::string(300, 'a'));
  struct Caso {
    int righe, colonne;
    const char* tasti;
    int larghezza;
    bool affiancati;
  };
  // At 80 columns "w" goes from 16 to 8 to 4 and back to 16, with the files side by side at 8 and
  // 4. At 160 columns 16 fits side by side too; at 40 the width is 4 and "w" changes nothing.
  const Caso casi[] = {
      {25, 80, "", 16, false},     {25, 80, "w", 8, true},  {25, 80, "ww", 4, true},
      {25, 80, "www", 16, false},  {30, 160, "", 16, true}, {10, 40, "", 4, false},
      {10, 40, "w", 4, false},
  };
  for (const Caso& k : casi) {
    FintaConsole c(k.righe, k.colonne);
    Vista v(c, coppia_, nullptr);
    c.premi(std::string(k.tasti) + "q");
    EXPECT_EQ(v.esegui(), 0);
    EXPECT_EQ(v.larghezza(), k.larghezza) << k.colonne << " " << k.tasti;
    EXPECT_EQ(v.affiancati(), k.affiancati) << k.colonne << " " << k.tasti;
  }
}

TEST_F(VistaTest, ANewSizeRedrawsAtThatSizeAndATooSmallOneSaysSo) {
  // The files differ from the first byte on, so an "n" that was obeyed would move the view to
  // offset 0x1 and show in the last check.
  file(std::string(300, 'a'), std::string(300, 'b'));
  FintaConsole c(25, 80);
  Vista v(c, coppia_, nullptr);
  c.nuove_righe = 8;
  c.nuove_colonne = 30;
  c.tasti = {kNuovaGrandezza, 'n', 'q'};
  std::vector<std::string> prime;
  c.all_attesa = [&](const ScreenModel& s) { prime.push_back(riga(s, 0) + "|" + riga(s, 1)); };
  EXPECT_EQ(v.esegui(), 0);
  ASSERT_EQ(prime.size(), 3u) << "q ends it even when the window is too small";
  // The message is cut at the 30 columns of the window, even inside a word, hence the join of
  // "servo" and "no".
  EXPECT_EQ(prime[1], "Finestra troppo piccola: servo|no almeno 40 colonne e 10 righ");
  EXPECT_EQ(v.posizione(), 0u) << "keys other than q wait for a usable size";
}

TEST_F(VistaTest, TheListShowsTheDifferencesFromHereOnAndEnterGoesToOne) {
  // The second file is four bytes longer, and its tail is listed as one entry at position 1001,
  // not as four.
  std::string a(1000, 'a'), b = a + "tail";
  b[10] = 'B';
  b[500] = 'C';
  file(a, b);
  FintaConsole c(10, 80);
  Vista v(c, coppia_, nullptr, 64);
  c.premi("l");
  c.esteso(kScanGiu);
  c.esteso(kScanGiu);
  c.premi("\r");
  c.premi("q");
  std::vector<std::vector<std::string>> schermate;
  c.all_attesa = [&](const ScreenModel& s) {
    std::vector<std::string> righe;
    // Row 2 is the heading; the rows after it hold the three entries and one that must be blank.
    for (int r = 2; r < 7; ++r) righe.push_back(riga(s, r));
    schermate.push_back(righe);
  };
  EXPECT_EQ(v.esegui(), 0);
  ASSERT_GE(schermate.size(), 2u);
  const std::vector<std::string> elenco = {
      "        posizione  offset        byte",
      "               11  0xA           1: 61 (97)  2: 42 (66)",
      "              501  0x1F4         1: 61 (97)  2: 43 (67)",
      "            1.001  0x3E8         solo nel secondo file, 4 byte",
      "",
  };
  // Screen 0 is the view before "l"; screen 1 is the list as it opens.
  EXPECT_EQ(schermate[1], elenco);
  // posizione() counts from 0, so the entry listed as 1.001 is 1000 here.
  EXPECT_EQ(v.posizione(), 1000u) << "Enter on the third line";
}

TEST_F(VistaTest, PagesOfTheListAreSearchedAsTheyAreNeeded) {
  std::string a(400, 'a'), b = a;
  for (std::size_t p = 9; p < 400; p += 10) b[p] = 'b';  // offsets 9, 19, ... 399
  file(a, b);
  FintaConsole c(10, 80);  // six lines of list
  Vista v(c, coppia_, nullptr, 64);
  // The choice goes from the first entry to the seventh (70), then the thirteenth (130), then back
  // to 70. The list scrolls just enough to show it: going down it ends as the last of six lines,
  // going up as the first.
  c.premi("l");
  c.esteso(kScanPagGiu);
  c.esteso(kScanPagGiu);
  c.esteso(kScanPagSu);
  c.premi("\r");
  c.premi("q");
  // The list at each wait for a key: its first line and the chosen one.
  std::vector<std::pair<std::string, std::string>> viste;
  c.all_attesa = [&](const ScreenModel& s) {
    // Waits outside the list, before "l" and after Enter, are left out.
    if (!riga(s, 2).starts_with("        posizione")) return;
    std::pair<std::string, std::string> vista{riga(s, 3).substr(0, 17), ""};
    for (int r = 3; r < 9; ++r) {
      // The chosen line is told by its attribute in column 0; the first 17 characters are the
      // column of positions.
      if (s.at(r, 0).attribute == 0x70) vista.second = riga(s, r).substr(0, 17);
    }
    // The two waits of an extended key show the same list, so a repeat of the last one is dropped.
    if (viste.empty() || viste.back() != vista) viste.push_back(vista);
  };
  EXPECT_EQ(v.esegui(), 0);
  const std::vector<std::pair<std::string, std::string>> attese = {
      {"               10", "               10"},
      {"               20", "               70"},  // a page down: six further on, scrolled into view
      {"               80", "              130"},
      {"               70", "               70"},  // and a page up comes back
  };
  EXPECT_EQ(viste, attese);
  EXPECT_EQ(v.posizione(), 69u);
}

// The question of "g" shows its examples where what is typed still fits
// beside them, and on a narrow terminal the two kinds of number alone.
TEST_F(VistaTest, TheQuestionOfGFitsTheWidth) {
  file(std::string(100, 'a'), std::string(100, 'a'));
  // The long question with "0x1F_" takes 43 columns, which 80 can hold and 40 cannot.
  for (const auto& [colonne, attesa] : {std::pair{80, std::string("Vai a (pos. 1234, offset 0x4D1, -jU): 0x1F_")},
                                        std::pair{40, std::string("Vai a (pos., 0x offset): 0x1F_")}}) {
    SCOPED_TRACE(colonne);
    FintaConsole c(25, colonne);
    Vista v(c, coppia_, nullptr, 64);
    c.premi("g0x1F\rq");
    std::vector<std::string> ultime;
    c.all_attesa = [&](const ScreenModel& s) { ultime.push_back(riga(s, 24)); };
    EXPECT_EQ(v.esegui(), 0);
    ASSERT_EQ(ultime.size(), 7u) << "the view, then each key of the question, then the view";
    // Entry 0 is the view and entry 1 the question still empty; entry 5 comes after the "F" and
    // before Enter, with all four characters typed.
    EXPECT_EQ(ultime[5], attesa);
    EXPECT_EQ(v.posizione(), 31u) << "the offset typed";
  }
}

}  // namespace
}  // namespace pelvaro
