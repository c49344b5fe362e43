// Inputs that are not ordinary files, in the built programs: a loop device
// compared against its image, patched by pelvaro-applica and shown by
// pelvaro-vedi; standard input and pipes compared against a file, on a
// terminal and in scripts. Every code is checked against a plain loop over
// both inputs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"
#include "support/formato_codice.h"
#include "support/loop_device.h"

namespace pelvaro::e2e {
namespace {

// Over a megabyte, so that the engine's readers take the pair and the size
// checks that go with them run on the device; a whole number of sectors.
constexpr std::size_t kImmagine = (1u << 20) + 4096;

// A linear congruential generator whose unsigned arithmetic wraps at 32 bits, each byte being bits
// 16 to 23 of the state. Seed 7 makes the first state 3429651764, which is 52332 after the shift,
// so the first byte is 0x6C. The same seed gives the same data in every run, and a shorter request
// gives a prefix of a longer one with that seed.
std::string bytes(std::size_t n, unsigned seme) {
  std::string out(n, '\0');
  unsigned x = seme;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

// The first with the byte at each 1-based position changed.
std::string cambiato(std::string dati, const std::vector<std::size_t>& posizioni) {
  // XOR with a non-zero constant always yields a different byte, so each position listed once is
  // exactly one difference. A position listed twice would cancel itself out. Positions must lie
  // between 1 and the size: nothing checks them here, and 0 would wrap to a huge index.
  for (const std::size_t p : posizioni) dati[p - 1] = static_cast<char>(dati[p - 1] ^ 0x5A);
  return dati;
}

// The program's command comes first and the arguments after it, in the order given: which input is
// named first decides whose bytes the code file holds.
std::vector<std::string> comando(const char* programma, const std::vector<std::string>& args) {
  std::vector<std::string> c = program_command(programma);
  c.insert(c.end(), args.begin(), args.end());
  return c;
}

class DeviceE2E : public ::testing::Test {
 protected:
  // The device over an image of these bytes; false, with the reason, where
  // none can be had.
  bool collega(const std::string& dati) {
    // The image has to be in the directory before the device is attached over it. The LoopDevice
    // object is kept even when attaching fails, because the tests then ask it why_not() for the
    // text of the skip.
    dir_.write("immagine", dati);
    loop_ = std::make_unique<test::LoopDevice>(dir_.file("immagine"));
    return loop_->attached();
  }
  const std::string& dev() const { return loop_->path(); }

  // Runs with no terminal in the scratch directory, so tests can name their files without a path.
  // No input is set, so the program's stdin is a pipe that is closed with nothing in it.
  PlainResult plain(const char* programma, const std::vector<std::string>& args) {
    PlainOptions o;
    o.argv = comando(programma, args);
    o.cwd = dir_.path();
    return run_plain(o);
  }

  // Declared before loop_ and therefore destroyed after it: the device object goes while the
  // directory holding its image still exists.
  TempDir dir_;
  std::unique_ptr<test::LoopDevice> loop_;
};

// A file of /sys says it holds a page and gives a few bytes: it is
// compared as what it gives, as a file of /proc is, by pelvaro and by
// pelvaro-vedi alike.
TEST_F(DeviceE2E, AFileOfSysIsComparedAsWhatItGives) {
  const std::string nome = "/sys/devices/system/cpu/possible";
  struct stat st {};
  // Only a file that claims exactly 4096 bytes suits the test, since the point is a claimed size
  // larger than the content. Where /sys is absent or claims another size, the test is skipped.
  if (::stat(nome.c_str(), &st) != 0 || st.st_size != 4096) GTEST_SKIP() << "no /sys here";
  const std::string dato = read_file(nome);
  // Position 1 is changed further down, which needs at least one byte.
  ASSERT_FALSE(dato.empty());
  dir_.write("copia", dato);
  // With -e the exit status carries the result: 0 here for equal inputs, 1 below for differing
  // ones. Both copies are exactly as long as what the file gives, so a comparison that went by the
  // claimed 4096 bytes could not report them as equal.
  const PlainResult uguali = plain(PELVARO_BIN, {"-s", "-e", nome, "copia", "codice"});
  EXPECT_EQ(uguali.status, ExitStatus::exited(0)) << uguali.out << uguali.err;
  EXPECT_NE(uguali.out.find("\nFile uguali!\n"), std::string::npos) << uguali.out;
  dir_.write("diversa", cambiato(dato, {1}));
  const PlainResult diversi = plain(PELVARO_BIN, {"-s", "-e", "diversa", nome, "codice"});
  EXPECT_EQ(diversi.status, ExitStatus::exited(1)) << diversi.out << diversi.err;
  EXPECT_NE(diversi.out.find("I file sono diversi! Differenze:1\n"), std::string::npos) << diversi.out;
}

struct CasoDispositivo {
  const char* nome;
  bool primo;  // the device is the first input
  // 1-based positions, as cambiato() takes them; empty means that the other file is an exact copy
  // of the image.
  std::vector<std::size_t> differenze;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const CasoDispositivo& caso, std::ostream* os) { *os << caso.nome; }

// The fixture comes from DeviceE2E and the parameter from WithParamInterface, so the parameterized
// test can use collega(), dev() and dir_ like the plain ones.
class DeviceAgainstImageE2E : public DeviceE2E, public ::testing::WithParamInterface<CasoDispositivo> {};

TEST_P(DeviceAgainstImageE2E, IsComparedAsAFileOfTheDevicesSize) {
  const CasoDispositivo& caso = GetParam();
  const std::string immagine = bytes(kImmagine, 7);
  if (!collega(immagine)) GTEST_SKIP() << loop_->why_not();
  // Same length as the image, so the only differences the program can find are the listed
  // positions.
  const std::string altro = cambiato(immagine, caso.differenze);
  dir_.write("altro.img", altro);
  const std::string uno = caso.primo ? dev() : "altro.img";
  const std::string due = caso.primo ? "altro.img" : dev();

  PtySession s(pelvaro_session(dir_.path(), {"-s", uno, due, "codice.cod"}));
  // Without -e the status is 0 whether or not the inputs differ, so the result has to be read from
  // the screen and from the code file.
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(shown_percentage(s), 100);
  const std::size_t n = caso.differenze.size();
  EXPECT_EQ(s.row_text(9), row80(3, n == 0 ? "File uguali!" : "I file sono diversi! Differenze:" + std::to_string(n)));
  // The expected code is built with the pair in command-line order. Swapping the two would give
  // the same positions but the other input's bytes.
  EXPECT_EQ(read_file(dir_.file("codice.cod")),
            caso.primo ? test::file_codice_della_coppia(immagine, altro) : test::file_codice_della_coppia(altro, immagine));
  expect_mode_restored(s);
}

// The positions sit at edges: 1 and kImmagine (1052672) are the first and last byte, 262145 is the
// first byte after 256 KiB, and 1048577 the first after 1 MiB.
INSTANTIATE_TEST_SUITE_P(Tabella, DeviceAgainstImageE2E,
                         ::testing::Values(CasoDispositivo{"EqualDeviceFirst", true, {}},
                                           CasoDispositivo{"EqualDeviceSecond", false, {}},
                                           CasoDispositivo{"DifferingDeviceFirst", true, {1, 300000, kImmagine}},
                                           CasoDispositivo{"DifferingDeviceSecond", false, {2, 262145, 1048577}}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(DeviceE2E, AgainstAnImageOfAnotherSizeIsTheSizesReportWithTheDevicesSize) {
  if (!collega(bytes(kImmagine, 3))) GTEST_SKIP() << loop_->why_not();
  // Same seed as the device's image, so these 4096 bytes equal the start of the device and the
  // size is the only thing that can differ.
  dir_.write("corto.img", bytes(4096, 3));
  const PlainResult r = plain(PELVARO_BIN, {"-e", "-s", dev(), "corto.img"});
  EXPECT_EQ(r.status, ExitStatus::exited(1)) << r.out << r.err;
  EXPECT_NE(r.out.find("I file hanno grandezze diverse!\n"), std::string::npos) << r.out;
  // A block device has no length of its own in stat's st_size, so the 1052672 expected here must
  // come from asking the device itself.
  EXPECT_NE(r.out.find("'" + dev() + "' -> " + std::to_string(kImmagine) + " Byte\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("'corto.img' -> 4096 Byte\n"), std::string::npos) << r.out;
}

TEST_F(DeviceE2E, ApplicaWritesOnADeviceOnlyWhenToldTo) {
  const std::string prima = bytes(kImmagine, 11);
  if (!collega(prima)) GTEST_SKIP() << loop_->why_not();
  // Four positions, first and last byte included. The record counts expected from --verifica
  // below, 4 to apply and later 4 present, are the size of this list.
  const std::vector<std::size_t> posizioni{1, 70000, 1048576, kImmagine};
  const std::string dopo = cambiato(prima, posizioni);
  dir_.write("nuovo.img", dopo);
  // The new image is named first, so the code holds its bytes, and applying that code turns the
  // device from prima into dopo. No -e is given, hence status 0 although the two differ.
  ASSERT_EQ(plain(PELVARO_BIN, {"-s", "nuovo.img", dev(), "codice.cod"}).status, ExitStatus::exited(0));
  ASSERT_EQ(read_file(dir_.file("codice.cod")), test::file_codice_della_coppia(dopo, prima));

  // Without --dispositivo the program must refuse before it writes: the device is read back
  // afterwards and compared with the original bytes.
  PlainResult r = plain(PELVARO_APPLICA_BIN, {"codice.cod", dev()});
  EXPECT_EQ(r.status, ExitStatus::exited(1));
  EXPECT_EQ(r.err, "pelvaro-applica: " + dev() +
                       ": \xC3\xA8 un dispositivo a blocchi: per scriverci il codice aggiungi --dispositivo\n");
  EXPECT_EQ(read_file(dev()), prima) << "nothing written";

  // A check only reads: no leave needed.
  r = plain(PELVARO_APPLICA_BIN, {"--verifica", "codice.cod", dev()});
  // --verifica ends with 1 while records are still to be applied; the same command after the patch
  // ends with 0.
  EXPECT_EQ(r.status, ExitStatus::exited(1)) << r.err;
  EXPECT_EQ(r.out, dev() + ": 0 record gi\xC3\xA0 presenti, 4 da applicare\n");

  // --annulla names the file that receives the undo code. It must hold the bytes the device had
  // before the patch, which is why the expected code has the pair the other way round.
  r = plain(PELVARO_APPLICA_BIN, {"--dispositivo", "--annulla", "indietro.cod", "codice.cod", dev()});
  ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.out << r.err;
  EXPECT_EQ(read_file(dev()), dopo);
  EXPECT_EQ(read_file(dir_.file("indietro.cod")), test::file_codice_della_coppia(prima, dopo)) << "the undo code holds the bytes from before";
  r = plain(PELVARO_APPLICA_BIN, {"--verifica", "codice.cod", dev()});
  EXPECT_EQ(r.status, ExitStatus::exited(0)) << r.err;
  EXPECT_EQ(r.out, dev() + ": 4 record gi\xC3\xA0 presenti, 0 da applicare\n");

  // The undo code is an ordinary code file: applying it needs --dispositivo too and must bring
  // back every original byte.
  r = plain(PELVARO_APPLICA_BIN, {"--dispositivo", "indietro.cod", dev()});
  ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.out << r.err;
  EXPECT_EQ(read_file(dev()), prima) << "and back";
}

TEST_F(DeviceE2E, VediShowsADeviceAsAFileOfItsSize) {
  const std::string immagine = bytes(kImmagine, 5);
  if (!collega(immagine)) GTEST_SKIP() << loop_->why_not();
  dir_.write("altro.img", cambiato(immagine, {300000}));
  SessionOptions o;
  o.argv = comando(PELVARO_VEDI_BIN, {dev(), "altro.img"});
  o.cwd = dir_.path();
  PtySession s(o);
  // The position line on row 22 shows that the viewer has drawn itself at the first byte; only
  // then is a key sent.
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(22).starts_with("Pos. 1 (base 62: -1)"); })) << s.screen_text();
  EXPECT_TRUE(s.row_text(0).starts_with("1: " + dev())) << s.row_text(0);
  EXPECT_TRUE(s.row_text(0).ends_with("1.052.672 byte")) << s.row_text(0);
  // Jumps to the next difference. The only changed byte is at 300000, which the viewer prints with
  // a dot between thousands, as it does the size 1.052.672 on the top row.
  s.send("n");
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(22).starts_with("Pos. 300.000 ("); })) << s.screen_text();
  EXPECT_NE(s.row_text(22).find("differenza"), std::string::npos) << s.row_text(22);
  s.send("q");
  EXPECT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  expect_mode_restored(s);
}

class StreamE2E : public ::testing::Test {
 protected:
  // The second argument becomes everything the program can read from stdin, after which the pipe
  // is closed; the program itself has no terminal for keys.
  PlainResult plain(const std::vector<std::string>& args, const std::string& ingresso) {
    PlainOptions o;
    o.argv = pelvaro_command();
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = dir_.path();
    o.stdin_data = ingresso;
    return run_plain(o);
  }
  // Through bash, whose <(...) hands the program a pipe as /dev/fd/N.
  PlainResult bash(const std::string& riga) {
    PlainOptions o;
    // bash -c takes the word after the script as $0, so the final "bash" fills that place and "$@"
    // is exactly the program's command. The line is pasted into the script unquoted, so that bash
    // performs its substitutions and redirections. Through exec the program replaces the shell,
    // and the status and signals seen are its own.
    o.argv = {"/bin/bash", "-c", "exec \"$@\" " + riga, "bash"};
    const std::vector<std::string> c = pelvaro_command();
    o.argv.insert(o.argv.end(), c.begin(), c.end());
    o.cwd = dir_.path();
    return run_plain(o);
  }

  TempDir dir_;
};

// One row of the table: the two inputs, which of them comes through stdin, and what the report
// must say. Where the lengths differ, lunghezze names the longer input and gives its size first.
struct CasoFlusso {
  const char* nome;
  bool primo;            // standard input is the first input
  std::string flusso;
  std::string file;
  int esito;             // with --esito
  std::string risultato; // the report's first line
  std::string lunghezze; // the length line; empty for none
};
void PrintTo(const CasoFlusso& caso, std::ostream* os) { *os << caso.nome; }

class StreamInScriptE2E : public StreamE2E, public ::testing::WithParamInterface<CasoFlusso> {};

// Fixed seed and length: the positions and byte counts expected in the stream tests are all worked
// out from these 20000 bytes.
const std::string kBase = bytes(20000, 9);

TEST_P(StreamInScriptE2E, StandardInputIsComparedOverTheCommonLength) {
  const CasoFlusso& caso = GetParam();
  dir_.write("file.bin", caso.file);
  // "-" stands for standard input and takes the first or the second place; the report's "primo"
  // and "secondo" follow from that.
  const std::vector<std::string> args = caso.primo ? std::vector<std::string>{"-s", "-e", "-", "file.bin", "codice.cod"}
                                                   : std::vector<std::string>{"-s", "-e", "file.bin", "-", "codice.cod"};
  const PlainResult r = plain(args, caso.flusso);
  EXPECT_EQ(r.status, ExitStatus::exited(caso.esito)) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // Bytes past the end of the shorter input do not enter the code. They show only in the status
  // and in the length line.
  const std::string codice = caso.primo ? test::file_codice_della_coppia(caso.flusso, caso.file) : test::file_codice_della_coppia(caso.file, caso.flusso);
  EXPECT_EQ(read_file(dir_.file("codice.cod")), codice);
  // The report's last lines, blank lines after them left out.
  std::string atteso = "\n" + caso.risultato;
  // When the common part has no differences the code equals the one for an empty list, and the
  // report then has no line about a saved file. So a stream that is merely shorter gives the
  // result line directly followed by the length line.
  if (codice != test::file_codice_di({})) atteso += "\nCodice salvato nel file: codice.cod";
  if (!caso.lunghezze.empty()) atteso += "\n" + caso.lunghezze;
  std::string fine = r.out;
  while (fine.ends_with("\n")) fine.pop_back();
  // The expected text starts with a line break, so the result must begin a line of its own, and
  // nothing but blank lines may follow the last expected line.
  EXPECT_TRUE(fine.ends_with(atteso)) << r.out;
  EXPECT_NE(r.out.find("100%"), std::string::npos) << r.out;
}

// Lengths are worked out from kBase: the four bytes of "coda" make 20004, and the cuts leave 12345
// or 101. In the 101-byte case the changes at 5 and 100 both lie before the cut, so both count as
// differences.
INSTANTIATE_TEST_SUITE_P(
    Tabella, StreamInScriptE2E,
    ::testing::Values(
        CasoFlusso{"EqualFirst", true, kBase, kBase, 0, "File uguali!", ""},
        CasoFlusso{"EqualSecond", false, kBase, kBase, 0, "File uguali!", ""},
        CasoFlusso{"DifferingFirst", true, cambiato(kBase, {1, 9999, 20000}), kBase, 1,
                   "I file sono diversi! Differenze:3", ""},
        CasoFlusso{"DifferingSecond", false, cambiato(kBase, {62}), kBase, 1, "I file sono diversi! Differenze:1", ""},
        CasoFlusso{"ShorterFirst", true, kBase.substr(0, 12345), kBase, 1, "File uguali nella parte comune!",
                   "Il secondo file \xC3\xA8 pi\xC3\xB9 lungo: 20000 contro 12345 Byte."},
        CasoFlusso{"ShorterSecondWithDifferences", false, cambiato(kBase, {5, 100}).substr(0, 101), kBase, 1,
                   "I file sono diversi! Differenze:2",
                   "Il primo file \xC3\xA8 pi\xC3\xB9 lungo: 20000 contro 101 Byte."},
        CasoFlusso{"LongerFirst", true, kBase + "coda", kBase, 1, "File uguali nella parte comune!",
                   "Il primo file \xC3\xA8 pi\xC3\xB9 lungo: 20004 contro 20000 Byte."},
        CasoFlusso{"LongerSecondWithDifferences", false, cambiato(kBase, {20000}) + "coda", kBase, 1,
                   "I file sono diversi! Differenze:1",
                   "Il secondo file \xC3\xA8 pi\xC3\xB9 lungo: 20004 contro 20000 Byte."}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(StreamE2E, APipeFromProcessSubstitutionIsCompared) {
  dir_.write("file.bin", kBase);
  // Six bytes are added to 20000, hence the 20006 in the length line, while the two changes lie
  // inside the common part and go into the code.
  dir_.write("nuovo.bin", cambiato(kBase, {3, 17000}) + "in piu");
  const PlainResult r = bash("-s -e <(cat nuovo.bin) file.bin codice.cod");
  EXPECT_EQ(r.status, ExitStatus::exited(1)) << r.out << r.err;
  EXPECT_EQ(read_file(dir_.file("codice.cod")), test::file_codice_della_coppia(read_file(dir_.file("nuovo.bin")), kBase));
  EXPECT_NE(r.out.find("\nCodice salvato nel file: codice.cod\nIl primo file \xC3\xA8 pi\xC3\xB9 lungo: 20006 contro 20000 Byte.\n"),
            std::string::npos) << r.out;
}

TEST_F(StreamE2E, TwoStreamsAreRefused) {
  // The pairs cover two pipes, then standard input with a pipe in either order, since the refusal
  // must not depend on which comes first.
  dir_.write("file.bin", kBase);
  for (const std::string riga : {"-s -e <(cat file.bin) <(cat file.bin)", "-s -e - <(cat file.bin)",
                                 "-s -e <(cat file.bin) -"}) {
    // The redirection stands at the end of the line bash runs, so it applies to the program after
    // exec: "-" then reads /dev/null.
    const PlainResult r = bash(riga + " codice.cod </dev/null");
    // Status 2 sets this refusal apart from 1, which with -e also means that the inputs differ. No
    // code file may have been created by then.
    EXPECT_EQ(r.status, ExitStatus::exited(2)) << riga;
    EXPECT_EQ(r.err, "pelvaro: Solo uno dei due file pu\xC3\xB2 essere un flusso (standard input o pipe):\n"
                     "pelvaro: l'altro deve essere un file o un dispositivo a blocchi.\n") << riga;
    EXPECT_FALSE(test::esiste(dir_.file("codice.cod"))) << riga;
  }
}

TEST_F(StreamE2E, WithoutATerminalStandardInputWantsARunWithoutStops) {
  dir_.write("file.bin", kBase);
  // Neither -s nor -q is given, so the comparison would stop and wait for a key. Standard input is
  // taken by the data and there is no terminal to turn to, so the program must give up before it
  // writes a code file.
  const PlainResult r = plain({"-", "file.bin", "codice.cod"}, kBase);
  EXPECT_EQ(r.status, ExitStatus::exited(1));
  EXPECT_EQ(r.err, "pelvaro: Lo standard input \xC3\xA8 un file da confrontare: manca un terminale per i tasti.\n"
                   "pelvaro: Con --senza-fermate (o -q) il confronto non legge tasti.\n");
  EXPECT_FALSE(test::esiste(dir_.file("codice.cod")));
  // Quiet needs no key either: the status alone.
  const PlainResult q = plain({"-q", "-e", "-", "file.bin"}, kBase + "x");
  // One extra byte at the end of the stream is enough for status 1 with -e, even though the common
  // part is equal.
  EXPECT_EQ(q.status, ExitStatus::exited(1)) << q.err;
  EXPECT_EQ(q.out, "");
}

TEST_F(StreamE2E, WhereNoUnnamedFileCanBeMadeTheCopyIsKeptInMemory) {
  // A checker in front of the program makes its own files in TMPDIR too.
  if (std::getenv("PELVARO_E2E_WRAPPER") != nullptr) GTEST_SKIP() << "the checker needs the temporary directory this test takes away";
  dir_.write("file.bin", kBase);
  PlainOptions o;
  o.argv = pelvaro_command();
  o.argv.insert(o.argv.end(), {"-s", "-e", "-", "file.bin", "codice.cod"});
  o.cwd = dir_.path();
  // Names a directory that is never created, so no temporary file can be made there.
  o.env.push_back("TMPDIR=" + dir_.file("manca"));
  o.stdin_data = cambiato(kBase, {42});
  const PlainResult r = run_plain(o);
  EXPECT_EQ(r.status, ExitStatus::exited(1)) << r.out << r.err;
  // The code must be complete even so, which shows that the whole stream was still available for
  // the comparison.
  EXPECT_EQ(read_file(dir_.file("codice.cod")), test::file_codice_della_coppia(o.stdin_data, kBase));
  // The listing must hold just the input and the code file: no copy of the stream may be left in
  // the working directory.
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"codice.cod", "file.bin"}));
}

// On a terminal with standard input a pipe: the data from the pipe, the
// keys from the terminal.
TEST_F(StreamE2E, OnATerminalTheKeysComeFromItWhileStandardInputIsData) {
  dir_.write("file.bin", kBase);
  // Cut after the changes are made: 15000 is below 16000, so both differences stay in the common
  // part.
  const std::string flusso = cambiato(kBase, {10, 15000}).substr(0, 16000);
  SessionOptions o = pelvaro_session(dir_.path(), {"-", "file.bin", "codice.cod"});
  o.stdin_from = StdinFrom::Pipe;
  PtySession s(o);
  // The whole stream is written and closed before any key is sent, so the "q" below can only
  // arrive through the terminal.
  s.write_stdin(flusso);
  s.close_stdin();
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
  // The comparison still runs to its end after this key: the report counts the difference at 15000
  // and the code file is complete.
  s.send("q");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:2"));
  EXPECT_EQ(s.row_text(11), row80(3, "Codice salvato nel file: codice.cod"));
  const std::string lunghezze = "Il secondo file \xC3\xA8 pi\xC3\xB9 lungo: 20000 contro 16000 Byte.";
  // The padding is worked out by hand because cells and bytes differ here: the two accented
  // letters take two bytes each, so the text is 55 bytes but 53 cells. That leaves 80 - 3 - 53 =
  // 24 blanks.
  EXPECT_EQ(s.row_text(12), blanks(3) + lunghezze + blanks(80 - 3 - 53));
  EXPECT_EQ(read_file(dir_.file("codice.cod")), test::file_codice_della_coppia(flusso, kBase));
  expect_mode_restored(s);
}

// A FIFO named on the command line is read as readers of one read it: the
// open waits for a writer, and Ctrl-C ends that wait with the terminal put
// back.
TEST_F(StreamE2E, ANamedFifoWaitsForItsWriter) {
  dir_.write("file.bin", kBase);
  const std::string fifo = dir_.file("tubo");
  // Only the FIFO's name exists at first. With no writer, the program's open for reading sleeps,
  // and both halves of this test rely on that.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PtySession s(pelvaro_session(dir_.path(), {"-s", "tubo", "file.bin", "codice.cod"}));
  // A writer's open without blocking goes through once the program has the
  // FIFO open for reading.
  int scrive = -1;
  // Until a reader has the FIFO open, this open fails at once with ENXIO, so wait_until tries
  // again while it keeps reading the program's output. The first success ends the wait and leaves
  // the descriptor in scrive.
  ASSERT_TRUE(s.wait_until([&] { return (scrive = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }))
      << s.screen_text();
  const std::string flusso = cambiato(kBase, {777});
  // The descriptor is non-blocking, so a full pipe would cut the write short; 20000 bytes fit into
  // an empty Linux pipe of the default 64 KiB. Closing it afterwards is what gives the reader its
  // end of file.
  ASSERT_EQ(::write(scrive, flusso.data(), flusso.size()), static_cast<ssize_t>(flusso.size()));
  ::close(scrive);
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:1"));
  EXPECT_EQ(read_file(dir_.file("codice.cod")), test::file_codice_della_coppia(flusso, kBase));
  expect_mode_restored(s);

  // The same command again, but this time nobody opens the FIFO for writing, so the program stays
  // in its open until the key arrives.
  PtySession fermato(pelvaro_session(dir_.path(), {"-s", "tubo", "file.bin", "codice.cod"}));
  // Asleep in the open of the FIFO, as the system tells.
  const auto in_apertura = [&] {
    // The first field of this file is the number of the system call in which the process sleeps.
    // For a process that is running it is the word "running", which does not parse as a number and
    // so matches neither call. Without job_control, pid() is the program itself.
    std::ifstream chiamata("/proc/" + std::to_string(fermato.pid()) + "/syscall");
    long numero = -1;
    chiamata >> numero;
#ifdef SYS_open
    // Some architectures have no open call and define only SYS_openat, hence the guard; where both
    // exist, the C library may use either.
    if (numero == SYS_open) return true;
#endif
    return numero == SYS_openat;
  };
  ASSERT_TRUE(fermato.wait_until(in_apertura)) << fermato.screen_text();
  fermato.send("\x03");
  // The program must die of the signal itself rather than exit with a code, so that a calling
  // shell sees an interruption, and still have put the terminal's mode back first.
  EXPECT_EQ(fermato.wait_exit(), ExitStatus::signaled(SIGINT)) << fermato.screen_text();
  expect_mode_restored(fermato);
  // codice.cod is left over from the first half; the interrupted run must add nothing and must
  // leave the FIFO in place.
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"codice.cod", "file.bin", "tubo"}));
}

TEST_F(StreamE2E, StandardInputThatIsTheTerminalIsRefused) {
  dir_.write("file.bin", kBase);
  // stdin_from stays at its default, so "-" names the terminal itself, which cannot serve as data
  // and as keyboard at once.
  PtySession s(pelvaro_session(dir_.path(), {"-s", "file.bin", "-", "codice.cod"}));
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(1)) << s.screen_text();
  EXPECT_EQ(s.row_text(1), row80(3, "Errore nel nome del secondo file."));
  // The text has 74 cells, one fewer than its bytes because of the accented letter, which leaves 3
  // blanks up to column 80.
  EXPECT_EQ(s.row_text(2), blanks(3) + "Lo standard input \xC3\xA8 il terminale: i dati vanno mandati con una pipe o '<'." +
                               blanks(80 - 3 - 74));
  EXPECT_FALSE(test::esiste(dir_.file("codice.cod")));
  expect_mode_restored(s);
}

// Print mode asks first, and the answer comes from the terminal too.
TEST_F(StreamE2E, PrintModeAsksOnTheTerminalAndListsTheCommonPart) {
  dir_.write("file.bin", kBase);
  // 62 and 3844 are the first numbers of two and of three digits in base 62: 62 is written 10, and
  // 3844, being 62 times 62, is written 100. The four bytes at the end lie beyond the common part
  // and must not be listed.
  const std::string flusso = cambiato(kBase, {62, 3844}) + "coda";
  // No third name is given: the program then offers to print the code instead of saving it.
  SessionOptions o = pelvaro_session(dir_.path(), {"file.bin", "-"});
  o.stdin_from = StdinFrom::Pipe;
  PtySession s(o);
  s.write_stdin(flusso);
  s.close_stdin();
  ASSERT_TRUE(s.wait_for_text(2, 3, "Lo stampo a video senza salvarlo?")) << s.screen_text();
  // Enter accepts the offer. The pipe was closed before this, so the answer cannot have come from
  // standard input.
  s.send("\r");
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
  s.send("q");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:2"));
  EXPECT_EQ(s.row_text(11), row80(3, "Codice di correzione:"));
  // Positions 62 and 3844 in base 62, and the first file's bytes there.
  const std::string elenco = "10-" + std::to_string(static_cast<unsigned char>(kBase[61])) + "-100-" +
                             std::to_string(static_cast<unsigned char>(kBase[3843]));
  // The list starts at column 4, one further in than the other lines of the report.
  EXPECT_EQ(s.row_text(12), row80(4, elenco));
  const std::string lunghezze = "Il secondo file \xC3\xA8 pi\xC3\xB9 lungo: 20004 contro 20000 Byte.";
  EXPECT_EQ(s.row_text(13), blanks(3) + lunghezze + blanks(80 - 3 - 53));
  expect_mode_restored(s);
}

TEST_F(StreamE2E, VediRefusesAStream) {
  dir_.write("file.bin", kBase);
  PlainOptions o;
  o.argv = comando(PELVARO_VEDI_BIN, {"-", "file.bin"});
  o.cwd = dir_.path();
  // Real data is waiting on the pipe, so the refusal is about the kind of input and not about an
  // empty one.
  o.stdin_data = kBase;
  const PlainResult r = run_plain(o);
  EXPECT_EQ(r.status, ExitStatus::exited(1));
  EXPECT_EQ(r.err, "pelvaro-vedi: -: \xC3\xA8 un flusso (standard input o pipe), che si legge una volta sola: "
                   "salvalo prima in un file\n");
}

// A stream slow to come is shown as it comes, and Esc ends its reading:
// nothing compared, no code file, the terminal as it was.
TEST_F(StreamE2E, ASlowStreamIsShownAsItComesAndEscEndsItsReading) {
  dir_.write("file.bin", kBase);
  SessionOptions o = pelvaro_session(dir_.path(), {"-", "file.bin", "codice.cod"});
  o.stdin_from = StdinFrom::Pipe;
  PtySession s(o);
  // The pipe stays open after these 1000 bytes, so the program cannot take them for the whole
  // stream and has to keep waiting.
  s.write_stdin(kBase.substr(0, 1000));  // and then the writer waits
  ASSERT_TRUE(s.wait_for_text(1, 3, "Lettura del primo file: 1000 byte (Esc per interrompere)...")) << s.screen_text();
  // Sent only after the count is on the screen, so the key arrives while the reading is under way.
  s.send("\x1b");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(1)) << s.screen_text();
  EXPECT_EQ(s.row_text(1), row80(3, "Impossibile leggere fino alla fine il primo file '-'."));
  EXPECT_EQ(s.row_text(2), row80(3, "Motivo: interrotto dall'utente."));
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"file.bin"}));
  // Closed only after the program has ended: the end of the input therefore cannot be what stopped
  // the reading.
  s.close_stdin();
}

// Once it has all come, the screen is the one a stream that came at once
// gives: the reading's line is gone before the comparison draws.
TEST_F(StreamE2E, AfterASlowStreamTheComparisonShowsWhatAQuickOneGives) {
  dir_.write("file.bin", kBase);
  const std::string flusso = cambiato(kBase, {77});
  SessionOptions o = pelvaro_session(dir_.path(), {"-s", "file.bin", "-", "codice.cod"});
  o.stdin_from = StdinFrom::Pipe;
  PtySession s(o);
  s.write_stdin(flusso.substr(0, 500));
  // Proves that the program has shown a partial stream before the rest is sent. With -s the line
  // carries no hint about Esc.
  ASSERT_TRUE(s.wait_for_text(1, 3, "Lettura del secondo file: 500 byte...")) << s.screen_text();
  // The remaining 19500 bytes complete the stream, and closing the pipe lets the comparison begin.
  s.write_stdin(flusso.substr(500));
  s.close_stdin();
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:1"));
  EXPECT_EQ(s.text_at(1, 27).find("Lettura"), std::string::npos) << s.screen_text();
  // The stream arrived in two pieces, but the code must be that of the whole: a lost or repeated
  // piece would shift the bytes and change it.
  EXPECT_EQ(read_file(dir_.file("codice.cod")), test::file_codice_della_coppia(kBase, flusso));
}

// With --progresso there is no screen: the progress line says how much of
// a slow stream has come, and the progress takes its place once it is in.
TEST_F(StreamE2E, TheProgressLineSaysHowMuchOfASlowStreamHasCome) {
  dir_.write("file.bin", kBase);
  const std::string flusso = cambiato(kBase, {77});
  SessionOptions o = pelvaro_session(dir_.path(), {"-s", "--progresso", "file.bin", "-", "codice.cod"});
  o.stdin_from = StdinFrom::Pipe;
  PtySession s(o);
  s.write_stdin(flusso.substr(0, 500));
  // Row 0, column 0: this mode writes its line where the cursor stands instead of at fixed places
  // on a drawn screen.
  ASSERT_TRUE(s.wait_for_text(0, 0, "Lettura del secondo file: 500 byte...")) << s.screen_text();
  s.write_stdin(flusso.substr(500));
  s.close_stdin();
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  // The reading's text is 37 cells long and this one 34, so the program has to wipe the rest of
  // the line. Comparing the full row would show any dots left behind.
  EXPECT_EQ(s.row_text(0), row80(0, "100%  Differenze trovate finora: 1")) << s.screen_text();
  EXPECT_EQ(s.screen_text().find("Lettura"), std::string::npos) << s.screen_text();
  EXPECT_EQ(read_file(dir_.file("codice.cod")), test::file_codice_della_coppia(kBase, flusso));
}

}  // namespace
}  // namespace pelvaro::e2e
