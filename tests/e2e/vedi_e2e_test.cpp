// pelvaro-vedi in a real pseudo-terminal, read back by libvterm: the first
// screen, the keys that go from difference to difference (across blocks,
// long equal regions and sizes that differ), a code file, a window that
// changes size, Esc during a long search and Ctrl-C.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

using namespace std::chrono_literals;

constexpr CellColour kDiverso{9, 0};    // light red on black
constexpr CellColour kCorrente{15, 1};  // white on red
constexpr CellColour kCursore{0, 7};    // black on light grey

// The expected texts below spell out 262.144 and 262.145, so they must change together with this
// value. 256 * 1024 = 262,144 is the offset where the second block starts.
constexpr std::uint64_t kBlocco = 256 * 1024;  // what the search reads a step

std::vector<std::string> vedi_command(const std::vector<std::string>& args) {
  // The arguments go after whatever program_command returns, so the command it builds stays in
  // front of them.
  std::vector<std::string> comando = program_command(PELVARO_VEDI_BIN);
  comando.insert(comando.end(), args.begin(), args.end());
  return comando;
}

// A file of `size` bytes, holes but for the bytes given (offset, byte).
void sparso(const std::string& path, std::uint64_t size, const std::vector<std::pair<std::uint64_t, char>>& byte) {
  { std::ofstream(path, std::ios::binary); }
  // resize_file needs an existing file, so the line above creates an empty one and closes it at
  // once. The added length reads as zeros, and where the file system keeps holes it takes almost
  // no disk, which is what makes sizes such as 100 GiB usable here.
  std::filesystem::resize_file(path, size);
  // Opening with both in and out keeps the contents; out alone would truncate the file to nothing
  // and lose the size just set.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [offset, b] : byte) {
    // Offsets here count from 0, while the status line's positions count from 1: a byte given at
    // offset 5 is found at position 6.
    f.seekp(static_cast<std::streamoff>(offset));
    f.put(b);
  }
}

// A row without its trailing blanks.
std::string riga(const PtySession& s, int row) {
  std::string t = s.row_text(row);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// What the screen holds as one line of text: a message that wrapped at the
// terminal's width comes back whole.
std::string unite(const PtySession& s) {
  std::string t;
  // Rows are joined at their full width with nothing between them, so text that ran on into the
  // next row continues without a gap. Padding inside the screen stays; the loop below drops it at
  // the very end.
  for (int r = 0; r < s.rows(); ++r) t += s.row_text(r);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// unite() strips trailing blanks, so its result is empty exactly when no row holds anything but
// blanks.
bool vuoto(const PtySession& s) { return unite(s).empty(); }

// Fixture for the viewer's tests. GoogleTest builds a new object for each test, so each has its
// own directory: a test writes its files there, starts the viewer with sessione(), sends keys and
// waits with stato() for the answer before the next key, and usually ends with esci().
class VediE2E : public ::testing::Test {
 protected:
  // The program runs inside the test's directory, so tests pass bare names and see the same bare
  // names on the screen. The environment stays at the SessionOptions default; a test that needs
  // another edits the returned options before it builds the PtySession.
  SessionOptions sessione(const std::vector<std::string>& args, int rows = 25, int cols = 80) const {
    SessionOptions o;
    o.argv = vedi_command(args);
    o.cwd = dir_.path();
    o.rows = rows;
    o.cols = cols;
    return o;
  }

  // Waits because the program draws in its own time after a key. It returns a bool instead of
  // asserting, since a fatal assertion in a helper would leave only the helper and not the test.
  // The default row 22 fits a window of 25 rows, the third from the bottom; another height needs
  // its own row, such as 27 of 30.
  static bool stato(PtySession& s, const std::string& inizio, int row = 22) {
    return s.wait_until([&] { return s.row_text(row).starts_with(inizio); });
  }

  // The exit is awaited before the mode is checked, because the terminal is given back on the
  // program's way out.
  static void esci(PtySession& s) {
    s.send("q");
    EXPECT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    expect_mode_restored(s);
  }

  TempDir dir_;
};

TEST_F(VediE2E, OpensAtOnceOnBothFilesBytesWithTheDifferencesHighlighted) {
  // Positions count from 1: the 'A' at position 3 is the byte at offset 2, the third pair of
  // digits in the first row.
  const auto [a, b] = differing_pair(10000, {{3, 'A'}, {1234, 'B'}});
  dir_.write("ALFA.DAT", a);
  dir_.write("BETA.DAT", b);
  PtySession s(sessione({"ALFA.DAT", "BETA.DAT"}));
  ASSERT_TRUE(stato(s, "Pos. 1 (base 62: -1)  offset 00000000  uguale")) << s.screen_text();
  // The size is pushed to the right edge: 11 characters of name, 56 blanks and 13 characters of
  // size fill the 80 columns.
  EXPECT_EQ(s.row_text(0), "1: ALFA.DAT" + blanks(56) + "  10.000 byte");
  EXPECT_EQ(s.row_text(1), "2: BETA.DAT" + blanks(56) + "  10.000 byte");
  EXPECT_EQ(s.row_text(2).substr(0, 20), "00000000 1 30 31 41 ");
  EXPECT_EQ(s.row_text(3).substr(0, 20), "         2 30 31 1B ");
  EXPECT_EQ(s.text_at(2, 60).substr(0, 4), "01A3");
  EXPECT_EQ(s.colour(2, 11), kCursore) << "the current byte";
  // Eight digits, a blank, the file's number and a blank take 11 columns, then each byte takes
  // three: offset 2 is at 11 + 3 * 2 = 17. The characters start at column 60, so the same byte's
  // is at 62.
  EXPECT_EQ(s.colour(2, 17), kDiverso) << "a differing byte, in the first file";
  EXPECT_EQ(s.colour(3, 17), kDiverso) << "and in the second";
  EXPECT_EQ(s.colour(2, 62), kDiverso) << "its character too";
  EXPECT_TRUE(s.row_text(23).starts_with("1: 30 (48) 0   2: 30 (48) 0")) << s.row_text(23);
  EXPECT_TRUE(s.altscreen_used());

  s.send("n");
  ASSERT_TRUE(stato(s, "Pos. 3 (base 62: -3)  offset 00000002  differenza")) << s.screen_text();
  // The same cell that was kDiverso above: the colour depends on where the view stands, not just
  // on the bytes.
  EXPECT_EQ(s.colour(2, 17), kCorrente) << "the current difference stands out";
  EXPECT_TRUE(s.row_text(23).starts_with("1: 41 (65) A   2: 1B (27) \u2190")) << s.row_text(23);
  esci(s);
  // This goes with the altscreen_used() check above: the viewer drew on the alternate screen, so
  // leaving it uncovers a main screen it has not written on.
  EXPECT_TRUE(vuoto(s)) << "the shell's screen comes back as it was\n" << s.screen_text();
}

TEST_F(VediE2E, NextAndPreviousAcrossABlockBoundaryAndALongEqualRegion) {
  // Equal for 64 MiB but for the two bytes either side of the first block
  // boundary and the very last byte.
  const std::uint64_t size = 64ull << 20;
  sparso(dir_.file("A"), size, {});
  // The offsets 262,143, 262,144 and 67,108,863 become positions 262.144, 262.145 and 67.108.864.
  // The first two are neighbours in different blocks, so a search that lost or repeated a byte at
  // the seam would show here, in either direction.
  sparso(dir_.file("B"), size, {{kBlocco - 1, 'x'}, {kBlocco, 'y'}, {size - 1, 'z'}});
  PtySession s(sessione({"A", "B"}));
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << s.screen_text();
  s.send("n");
  ASSERT_TRUE(stato(s, "Pos. 262.144 (base 62: -16c8)  offset 0003FFFF  differenza")) << s.screen_text();
  s.send("n");
  ASSERT_TRUE(stato(s, "Pos. 262.145 (base 62: -16c9)  offset 00040000  differenza")) << s.screen_text();
  s.send("n");
  ASSERT_TRUE(stato(s, "Pos. 67.108.864 (base 62: -4xA52)  offset 03FFFFFF  differenza")) << s.screen_text();
  s.send("n");
  // With nothing further on, the position does not change, so the message on the last row is what
  // can be waited for. The p that follows starts from the last difference and must find the one
  // before it.
  ASSERT_TRUE(s.wait_for_text(24, 0, "Nessun'altra differenza")) << s.screen_text();
  s.send("p");
  ASSERT_TRUE(stato(s, "Pos. 262.145 (")) << s.screen_text();
  s.send("p");
  ASSERT_TRUE(stato(s, "Pos. 262.144 (")) << s.screen_text();
  s.send("p");
  ASSERT_TRUE(s.wait_for_text(24, 0, "Nessun'altra differenza")) << s.screen_text();
  s.send(">");
  ASSERT_TRUE(stato(s, "Pos. 67.108.864 (")) << s.screen_text();
  s.send("<");
  ASSERT_TRUE(stato(s, "Pos. 262.144 (")) << s.screen_text();
  esci(s);
}

// The status line says the offset as the row it stands on counts it (from
// 0) and the position as the code and `g` count it (from 1), each labelled:
// row 04CCA860 and the thirteenth byte of it is offset 04CCA86C, position
// 80.521.325, never one hexadecimal number that could be either.
TEST_F(VediE2E, TheStatusLineSaysTheOffsetAndThePositionApart) {
  const std::uint64_t size = 96ull << 20;
  sparso(dir_.file("A"), size, {});
  // 0x4CCA86C is 80,521,324, hence position 80.521.325; it lies within the 96 MiB, whose end is
  // 0x6000000.
  sparso(dir_.file("B"), size, {{0x4CCA86C, 'd'}});
  PtySession s(sessione({"A", "B"}));
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << s.screen_text();
  s.send("n");
  ASSERT_TRUE(stato(s, "Pos. 80.521.325 (base 62: -5rRh3)  offset 04CCA86C  differenza")) << s.screen_text();
  bool row_found = false;
  // Rows 2 to 21 lie between the two file headers and the status line. The row is looked for in
  // all of them, so the test does not fix how far the view scrolls.
  for (int r = 2; r < 22; ++r) row_found = row_found || s.row_text(r).starts_with("04CCA860 ");
  EXPECT_TRUE(row_found) << s.screen_text();
  // What the status line says as the position, `g` takes as it.
  s.send("g80521325\r");
  ASSERT_TRUE(stato(s, "Pos. 80.521.325 (base 62: -5rRh3)  offset 04CCA86C")) << s.screen_text();
  // A leading minus marks base 62, the way the status line and the code write a position.
  s.send("g-5rRh3\r");
  ASSERT_TRUE(stato(s, "Pos. 80.521.325 (")) << s.screen_text();
  esci(s);
}

TEST_F(VediE2E, FirstAndLastDifferenceOfA100GiBPairWithoutReadingItAll) {
  const std::uint64_t size = 100ull << 30;
  sparso(dir_.file("A"), size, {});
  sparso(dir_.file("B"), size, {{5, 'f'}, {size - 2, 'l'}});
  PtySession s(sessione({"A", "B"}));
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << s.screen_text();
  // The last offset, 0x18FFFFFFFF, has ten hexadecimal digits, so the column grows from the eight
  // of the small files to ten.
  EXPECT_EQ(s.row_text(2).substr(0, 12), "0000000000 1") << "offsets as wide as the size needs";
  s.send(">");
  ASSERT_TRUE(stato(s, "Pos. 107.374.182.399 (base 62: -1TcD7RB)  offset 18FFFFFFFE  differenza")) << s.screen_text();
  s.send("<");
  ASSERT_TRUE(stato(s, "Pos. 6 (base 62: -6)  offset 0000000005  differenza")) << s.screen_text();
  esci(s);
}

TEST_F(VediE2E, GoToAPositionInEachNotationAndRefuseABadOne) {
  // No differences at all: the jumps below owe nothing to a search.
  const auto [a, b] = differing_pair(10000, {});
  dir_.write("A", a);
  dir_.write("B", b);
  PtySession s(sessione({"A", "B"}));
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << s.screen_text();
  struct Caso {
    const char* typed;
    const char* status;
  };
  // A hexadecimal number is an offset as the rows and the status line give
  // it: a row's address typed back is that row's first byte.
  for (const Caso& c : {Caso{"1234", "Pos. 1.234 (base 62: -jU)  offset 000004D1"}, Caso{"0x3E8", "Pos. 1.001 (base 62: -g9)  offset 000003E8"},
                        Caso{"0x000004D0", "Pos. 1.233 (base 62: -jT)  offset 000004D0"}, Caso{"0x0", "Pos. 1 (base 62: -1)  offset 00000000"},
                        Caso{"-2Bi", "Pos. 10.000 (base 62: -2Bi)  offset 0000270F"}}) {
    s.send("g");
    // The underscore right after the colon shows that the question opens empty, with nothing left
    // of the previous answer, before the next one is typed.
    ASSERT_TRUE(s.wait_for_text(24, 0, "Vai a (pos. 1234, offset 0x4D1, -jU): _")) << s.screen_text();
    s.send(std::string(c.typed) + "\r");
    ASSERT_TRUE(stato(s, c.status)) << c.typed << "\n" << s.screen_text();
  }
  s.send("g10001\r");
  ASSERT_TRUE(s.wait_for_text(24, 0, "posizione 10.001 oltre la fine dei file (10.000 byte)")) << s.screen_text();
  EXPECT_EQ(s.colour(24, 0), kDiverso);
  ASSERT_TRUE(stato(s, "Pos. 10.000 (")) << "a refused position does not move the view";
  // 0x2710 is 10,000, one past the last offset 0x270F, as position 10.001 is one past the last
  // position.
  s.send("g0x2710\r");
  ASSERT_TRUE(s.wait_for_text(24, 0, "offset 0x2710 oltre la fine dei file (10.000 byte)")) << s.screen_text();
  ASSERT_TRUE(stato(s, "Pos. 10.000 (")) << "a refused offset does not move the view";
  s.send("g0\r");
  ASSERT_TRUE(s.wait_for_text(24, 0, "posizione 0 (le posizioni partono da 1)")) << s.screen_text();
  // The literal is split because a hexadecimal escape takes in all the hexadecimal digits after
  // it: joined, the 5 would become part of the last \x7f. The three rubouts erase "12x" and leave
  // just 5.
  s.send("g12x\x7f\x7f\x7f" "5\r");  // typed, rubbed out, retyped
  ASSERT_TRUE(stato(s, "Pos. 5 (")) << s.screen_text();
  s.send("g99");
  ASSERT_TRUE(s.wait_for_text(24, 0, "Vai a (pos. 1234, offset 0x4D1, -jU): 99_")) << s.screen_text();
  s.send("\x1b");
  ASSERT_TRUE(s.wait_for_text(24, 0, "n/p differenza")) << "Esc leaves the question";
  ASSERT_TRUE(stato(s, "Pos. 5 (")) << s.screen_text();
  esci(s);
}

TEST_F(VediE2E, PastTheShorterFileTheMissingBytesAreShownAndCountAsOneDifference) {
  dir_.write("A", std::string(20, 'a'));
  // The second file is six bytes longer, from offset 20 (0x14) on, which is position 21.
  dir_.write("B", std::string(20, 'a') + "123456");
  PtySession s(sessione({"A", "B"}));
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << s.screen_text();
  s.send("n");
  ASSERT_TRUE(stato(s, "Pos. 21 (base 62: -l)  offset 00000014  solo nel secondo file")) << s.screen_text();
  // Each sixteen bytes take two screen rows, one for each file, from row 2 on; offset 0x10 is
  // therefore on rows 4 and 5. Missing bytes appear as two dashes, so the columns of the two files
  // stay aligned.
  EXPECT_EQ(s.row_text(4).substr(0, 33), "00000010 1 61 61 61 61 -- -- -- -");
  EXPECT_EQ(s.row_text(5).substr(0, 35), "         2 61 61 61 61 31 32 33 34 ");
  EXPECT_TRUE(s.row_text(23).starts_with("1: --   2: 31 (49) 1")) << s.row_text(23);
  s.send("n");
  ASSERT_TRUE(s.wait_for_text(24, 0, "Nessun'altra differenza")) << "one region, not six differences";
  s.send("c");
  ASSERT_TRUE(s.wait_for_text(24, 0, "1 differenze in tutto")) << s.screen_text();
  esci(s);
}

TEST_F(VediE2E, ACodeFileIsSteppedThroughAndSaysWhatIsAppliedAndWhatMatches) {
  const auto [a, b] = differing_pair(5000, {{100, 'A'}, {4000, 'B'}});
  dir_.write("A", a);
  dir_.write("B", b);
  PlainOptions salva;
  salva.argv = {PELVARO_BIN, "--senza-fermate", "A", "B", "CODICE"};
  salva.cwd = dir_.path();
  // The code must be made while the files still differ at both positions, so this run comes before
  // they are rewritten below. Everything after it reads CODICE, hence the fatal assertion.
  ASSERT_EQ(run_plain(salva).status, ExitStatus::exited(0));
  // The second record is applied already; the first file no longer holds the first.
  std::string b2 = b, a2 = a;
  // Indices are positions less one: 3999 for 4,000 and 99 for 100. The two changes give each file
  // one record that agrees with the code and one that does not, so all four words on the last row
  // get used.
  b2[3999] = 'B';
  a2[99] = 'Z';
  dir_.write("B", b2);
  dir_.write("A", a2);

  PtySession s(sessione({"A", "B", "CODICE"}));
  ASSERT_TRUE(stato(s, "Pos. 1 (base 62: -1)  offset 00000000  nessun record qui (2 nel codice)")) << s.screen_text();
  s.send("n");
  ASSERT_TRUE(stato(s, "Pos. 100 (base 62: -1C)  offset 00000063  differenza 1 di 2")) << s.screen_text();
  // The status row may still be on its way when the position shows.
  EXPECT_TRUE(s.wait_until([&] { return riga(s, 24) == "Codice: 41 (65)  secondo: non applicato  primo: diverso"; }))
      << riga(s, 24);
  // Position 4,000 now holds 'B' in both files, so a search for differences would pass it by. With
  // a code file, n goes from record to record and still stops there.
  s.send("n");
  ASSERT_TRUE(stato(s, "Pos. 4.000 (base 62: -12w)  offset 00000F9F  differenza 2 di 2")) << s.screen_text();
  EXPECT_TRUE(s.wait_until([&] { return riga(s, 24) == "Codice: 42 (66)  secondo: applicato  primo: coincide"; }))
      << riga(s, 24);
  s.send("n");
  ASSERT_TRUE(s.wait_for_text(24, 0, "Nessun altro record nel codice")) << s.screen_text();
  s.send("p");
  ASSERT_TRUE(stato(s, "Pos. 100 (")) << s.screen_text();
  esci(s);
}

TEST_F(VediE2E, ABadCodeFileIsRefusedWithTheMessagePelvaroApplicaGives) {
  dir_.write("A", std::string(100, 'a'));
  dir_.write("B", std::string(100, 'a'));
  dir_.write("CODICE", code_block({"-00000jU-065"}) + "\xFE");  // position 1,234 of 100 bytes
  PlainOptions applica;
  applica.argv = {PELVARO_APPLICA_BIN, "CODICE", "B"};
  applica.cwd = dir_.path();
  const PlainResult atteso = run_plain(applica);
  ASSERT_EQ(atteso.status, ExitStatus::exited(1));
  // Cuts the program's own name at the first ": ", so that the same reason can be expected from
  // the viewer under its own name. The later colons in the message are left alone.
  const std::string motivo = atteso.err.substr(atteso.err.find(": ") + 2);
  EXPECT_EQ(motivo, "CODICE: byte 0: posizione 1234 oltre la fine del bersaglio (100 byte)\n");

  PtySession s(sessione({"A", "B", "CODICE"}));
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(1));
  // The newline is dropped because the screen holds none. The message has 83 characters and wraps
  // at column 80, so it has to be put together by unite().
  EXPECT_EQ(unite(s), "pelvaro-vedi: " + motivo.substr(0, motivo.size() - 1));
  EXPECT_FALSE(s.altscreen_used()) << "refused before the screen was taken";
}

TEST_F(VediE2E, AResizeRedrawsAtTheNewSizeAndATooSmallWindowSaysSo) {
  const auto [a, b] = differing_pair(10000, {{40, 'A'}});
  dir_.write("A", a);
  dir_.write("B", b);
  PtySession s(sessione({"A", "B"}));
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << s.screen_text();
  s.send("n");
  ASSERT_TRUE(stato(s, "Pos. 40 (")) << s.screen_text();

  s.resize(30, 160);
  // The status line keeps its distance from the bottom: row 27 of 30, as 22 of 25.
  ASSERT_TRUE(stato(s, "Pos. 40 (", 27)) << s.screen_text();
  // Wide enough for the two files side by side, sixteen bytes each.
  EXPECT_EQ(s.text_at(4, 0).substr(0, 12), "00000020  50");
  EXPECT_EQ(s.text_at(4, 74).substr(0, 8), "_ \u2502 50") << s.row_text(4);
  // Position 40 is offset 0x27, byte 7 of the row 00000020. The first file's bytes start at column
  // 10 and the second's at 78, three columns to a byte.
  EXPECT_EQ(s.colour(4, 10 + 3 * 7), kCorrente);
  EXPECT_EQ(s.colour(4, 78 + 3 * 7), kCorrente);

  // Too small a window while running is not an error, unlike one at the start: the program waits
  // and keeps its position, which the next resize shows. The text expected is 30 characters, the
  // whole first row.
  s.resize(8, 30);
  ASSERT_TRUE(s.wait_for_text(0, 0, "Finestra troppo piccola: servo")) << s.screen_text();
  s.resize(25, 80);
  ASSERT_TRUE(stato(s, "Pos. 40 (")) << s.screen_text();
  esci(s);
}

TEST_F(VediE2E, ATerminalItCannotUseIsRefused) {
  dir_.write("A", "a");
  dir_.write("B", "b");
  {
    // Here rows come first: 9 rows and 40 columns, one row too few and just enough columns. The
    // message gives columns first, 40x9, and is longer than a row, so it is read through unite().
    PtySession s(sessione({"A", "B"}, 9, 40));
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(1));
    EXPECT_EQ(unite(s), "pelvaro-vedi: il terminale \u00e8 troppo piccolo (40x9): servono almeno 40 colonne e 10 righe")
        << s.screen_text();
    expect_mode_restored(s);
  }
  SessionOptions o = sessione({"A", "B"});
  for (std::string& e : o.env) {
    if (e.starts_with("TERM=")) e = "TERM=dumb";
  }
  PtySession s(o);
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(1));
  EXPECT_EQ(unite(s), "pelvaro-vedi: il terminale (TERM=dumb) non sa posizionare il cursore") << s.screen_text();
  expect_mode_restored(s);
}

TEST_F(VediE2E, EscDuringALongSearchStopsItWhereTheViewWas) {
  const std::uint64_t size = 64ull << 30;  // equal zeros: far more than a test waits for
  sparso(dir_.file("A"), size, {});
  // The one difference is the very last byte, so the search is still running when the keys below
  // arrive.
  sparso(dir_.file("B"), size, {{size - 1, 'z'}});
  // Holes would be passed over at once: read as a file system without them.
  SessionOptions o = sessione({"A", "B"});
  // An AddressSanitizer build stops at the start if another library is loaded ahead of its
  // runtime, as LD_PRELOAD does; this option turns that check off.
  add_asan_option(o.env, "verify_asan_link_order=0");
  o.env.push_back(std::string("LD_PRELOAD=") + NO_HOLES_SHIM);
  PtySession s(o);
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << s.screen_text();
  // An arrow key is sent as several bytes of which the first is Esc itself, so the program has to
  // tell the sequence from the key alone.
  s.send("\x1b[C");  // Right: not mistaken for Esc
  ASSERT_TRUE(stato(s, "Pos. 2 (")) << s.screen_text();
  s.send("n");
  // The progress message proves the search is under way; keys sent earlier would not test how it
  // is interrupted.
  ASSERT_TRUE(s.wait_for_text(24, 0, "Ricerca in avanti: posizione ")) << s.screen_text();
  EXPECT_TRUE(riga(s, 24).ends_with("%)  Esc interrompe")) << s.row_text(24);
  s.send("\x1b[A");  // Up, in one piece: no Esc
  // No change is expected, so there is nothing to wait for: the pause gives a wrong reaction time
  // to appear.
  s.pump_for(300ms);
  EXPECT_TRUE(s.text_at(24, 0).starts_with("Ricerca in avanti: posizione ")) << "an arrow is not Esc\n" << s.screen_text();
  s.send("\x1b");
  ASSERT_TRUE(s.wait_for_text(24, 0, "Ricerca interrotta a posizione ", 2000ms)) << s.screen_text();
  // The view is back at position 2, where the search began, not where it had got to. The offset
  // has nine digits because the last one in 64 GiB is 0xFFFFFFFFF.
  EXPECT_TRUE(s.row_text(22).starts_with("Pos. 2 (base 62: -2)  offset 000000001  uguale")) << s.row_text(22);
  ASSERT_TRUE(s.running()) << "one Esc stops the search, not the program";
  s.send("\x1b");
  EXPECT_EQ(s.wait_exit(), ExitStatus::exited(0)) << "one more Esc, on its own, quits";
  expect_mode_restored(s);
}

TEST_F(VediE2E, HelpTheListAndANarrowWindow) {
  const auto [a, b] = differing_pair(3000, {{7, 'A'}, {2000, 'B'}});
  dir_.write("A", a);
  dir_.write("B", b);
  PtySession s(sessione({"A", "B"}, 12, 40));
  // Under 80 columns the position and what stands there take a row each,
  // the offset with the latter.
  ASSERT_TRUE(s.wait_until([&] { return riga(s, 8) == "Pos. 1 (base 62: -1)" && riga(s, 9) == "offset 00000000  uguale"; }))
      << s.screen_text();
  // At 40 columns a row has room for four bytes instead of sixteen.
  EXPECT_EQ(riga(s, 2), "00000000 1 30 31 32 33  0123");
  s.send("?");
  ASSERT_TRUE(s.wait_for_text(0, 0, "Tasti di pelvaro-vedi")) << s.screen_text();
  // Wrapped to the width, in pages of the window's height.
  EXPECT_EQ(riga(s, 2), "  n  p          differenza successiva,");
  EXPECT_EQ(riga(s, 3), "                precedente");
  EXPECT_EQ(riga(s, 11), "Un tasto: il seguito.");
  s.send("x");
  ASSERT_TRUE(s.wait_for_text(11, 0, "Un tasto torna alla vista.")) << s.screen_text();
  s.send("x");
  ASSERT_TRUE(s.wait_for_text(8, 0, "Pos. 1 (")) << "any key goes back\n" << s.screen_text();
  s.send("\x1bOP");  // F1
  ASSERT_TRUE(s.wait_for_text(0, 0, "Tasti di pelvaro-vedi")) << s.screen_text();
  // Two keys in one go, one for each page of the help: neither may be lost while the first is
  // being handled.
  s.send("xx");
  ASSERT_TRUE(s.wait_for_text(8, 0, "Pos. 1 (")) << s.screen_text();

  s.send("l");
  ASSERT_TRUE(s.wait_for_text(2, 0, "      posizione offset        1  2")) << s.screen_text();
  EXPECT_EQ(riga(s, 3), "              7 0x6         41 1B");
  EXPECT_EQ(s.colour(3, 0), kCursore);
  EXPECT_EQ(riga(s, 4), "          2.000 0x7CF       42 18");
  // Down moves from the first entry, highlighted above, to the second, and Enter takes the view
  // there: position 2.000 is offset 1,999, or 0x7CF.
  s.send("\x1b[B\r");  // Down, Enter
  ASSERT_TRUE(s.wait_until([&] { return riga(s, 8).starts_with("Pos. 2.000") && riga(s, 9) == "offset 000007CF  differenza"; }))
      << s.screen_text();
  esci(s);
}

TEST_F(VediE2E, CtrlZStopsInTheShellsModeAndTheViewComesBack) {
  if (std::getenv("PELVARO_E2E_WRAPPER") != nullptr) {
    GTEST_SKIP() << "a checker between the terminal and the program may not let it stop";
  }
  dir_.write("A", "abc");
  // The files differ in the third byte alone, which gives '>' a place to go after the stop:
  // position 3.
  dir_.write("B", "abd");
  SessionOptions o = sessione({"A", "B"});
  o.job_control = true;
  PtySession s(o);
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << s.screen_text();
  s.send("\x1a");
  ASSERT_TRUE(s.wait_stopped()) << s.screen_text();
  expect_mode_restored(s);
  s.pump_for(100ms);  // what it wrote on its way to the stop
  EXPECT_TRUE(vuoto(s)) << "the shell's screen while stopped\n" << s.screen_text();
  s.signal(SIGCONT);
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << "drawn again\n" << s.screen_text();
  // The key is sent without Enter, so an answer also shows that the terminal is back to passing
  // keys one at a time.
  s.send(">");
  ASSERT_TRUE(stato(s, "Pos. 3 (")) << "and the keys work\n" << s.screen_text();
  esci(s);
}

TEST_F(VediE2E, CtrlCRestoresTheTerminal) {
  dir_.write("A", "abc");
  dir_.write("B", "abd");
  PtySession s(sessione({"A", "B"}));
  ASSERT_TRUE(stato(s, "Pos. 1 (")) << s.screen_text();
  s.send("\x03");
  // The program must end by the signal itself and not by an exit code, so that its parent can tell
  // it was interrupted, and it must still put the terminal back first.
  EXPECT_EQ(s.wait_exit(), ExitStatus::signaled(SIGINT));
  expect_mode_restored(s);
  EXPECT_TRUE(vuoto(s)) << "out of the alternate screen\n" << s.screen_text();
}

TEST_F(VediE2E, HelpVersionAndWrongUse) {
  struct Caso {
    std::vector<std::string> args;
    int status;
    std::string out_starts;
    std::string err;
  };
  // No case here has a terminal, so the table also fixes the order of the checks: options first,
  // then the number of names, then the files. Just the pair A and A, with nothing wrong before
  // that, gets as far as the complaint about the terminal.
  const Caso casi[] = {
      {{"--help"}, 0, "Uso: pelvaro-vedi PRIMO SECONDO [CODICE]\n", ""},
      {{"--version"}, 0, std::string("pelvaro-vedi ") + PELVARO_VERSION + "\n", ""},
      {{"-x", "A", "B"}, 1, "", "pelvaro-vedi: opzione sconosciuta '-x'\nProva 'pelvaro-vedi --help'.\n"},
      {{"A"}, 1, "",
       "pelvaro-vedi: servono due file da confrontare e, se c'\u00e8, il file del codice\n"
       "Prova 'pelvaro-vedi --help'.\n"},
      {{"A", "MANCA"}, 1, "", "pelvaro-vedi: MANCA: non esiste\n"},
      {{"A", "."}, 1, "", "pelvaro-vedi: .: \u00e8 una directory\n"},
      {{"A", "A"}, 1, "", "pelvaro-vedi: serve un terminale: standard input e standard output devono essere il terminale\n"},
      // Options as GNU programs take them: among the names, shortened, "--" ending them.
      {{"--he"}, 0, "Uso: pelvaro-vedi PRIMO SECONDO [CODICE]\n", ""},
      {{"A", "B", "--vers"}, 1, "", "pelvaro-vedi: '--version' va usato da solo\nProva 'pelvaro-vedi --help'.\n"},
      {{"A", "-x"}, 1, "", "pelvaro-vedi: opzione sconosciuta '-x'\nProva 'pelvaro-vedi --help'.\n"},
      {{"A", "--help=1"}, 1, "", "pelvaro-vedi: l'opzione '--help' non vuole un valore\nProva 'pelvaro-vedi --help'.\n"},
      {{"--", "-x", "A"}, 1, "", "pelvaro-vedi: -x: non esiste\n"},
  };
  // A is the one file created. B may be missing, because the cases that name it fail on their
  // options before any file is looked at.
  dir_.write("A", "abc");
  for (const Caso& c : casi) {
    PlainOptions o;
    o.argv = vedi_command(c.args);
    o.cwd = dir_.path();
    const PlainResult r = run_plain(o);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(r.status, ExitStatus::exited(c.status));
    // Standard output is compared by its beginning, so the help text can grow below its first
    // line; standard error has to match to the last character.
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace pelvaro::e2e
