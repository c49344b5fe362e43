// Every way a run fails or is cut short, end to end on the built binary: the
// message the user is left with, how the program ended, and that no file was
// lost or left half-written. One row per case.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1ULL << 20;
constexpr std::uint64_t kGiB = 1ULL << 30;

const std::string kMancaNome = "Manca il nome del file in cui salvare il codice.";
const std::string kLoStampo = "Lo stampo a video senza salvarlo?";
const std::string kNonEsiste = "Probabilmente non esiste.";
const std::string kNoAnswer = "Non ho potuto leggere la risposta: l'ingresso \u00E8 finito.";
const std::string kNoAnswerSaveMode = "Il confronto non \u00E8 finito e il codice non \u00E8 stato salvato.";
const std::string kNoAnswerPrintMode = "Il confronto non \u00E8 finito.";
const std::string kNoAnswerDirectory =
    "Il confronto non \u00E8 finito; il codice di questa coppia non \u00E8 stato salvato.";
const std::string kChanged1 = "Il primo file 'A.BIN' \u00E8 cambiato durante il confronto.";
const std::string kChanged2 = "Il secondo file 'B.BIN' \u00E8 cambiato durante il confronto.";
const std::string kVoid = "Il confronto non vale e il codice non \u00E8 stato salvato.";

// A name holding a title change, a bell, a carriage return, a backspace, a
// raw 8-bit CSI and a switch to the alternate screen; then how the CP437
// screen shows it.
const std::string kControlName =
    "n\x1b]0;PWNED\x07\r\x08\x9b"
    "2J\x1b[?1049hz";
const std::string kControlGlyphs = "n\u2190]0;PWNED\u2022\u266A\u25D8\u00A2" "2J\u2190[?1049hz";

std::string trim_right(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// ---------------------------------------------------------------------------
// The code file as it must come out, built independently of the program.

std::string base62(std::uint64_t n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out(7, '0');
  for (int i = 6; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kDigits[n % 62];
    n /= 62;
  }
  return out;
}

std::string record(std::uint64_t position, unsigned value) {
  return "-" + base62(position) + "-" + std::to_string(value / 100) + std::to_string(value / 10 % 10) +
         std::to_string(value % 10);
}

std::string code_file(const std::vector<std::string>& records) { return code_block(records) + "\xFE"; }

// ---------------------------------------------------------------------------
// The files a row starts from, in its own directory.

class Tree {
 public:
  explicit Tree(const TempDir& dir) : dir_(dir) {}
  const std::string& root() const { return dir_.path(); }
  std::string path(const std::string& name) const { return dir_.file(name); }

  void write(const std::string& name, const std::string& bytes) const {
    dir_.write(name, bytes);
    fs::permissions(path(name), fs::perms(0644));
  }
  // Two files alike but at the given positions.
  void pair(const std::string& first, const std::string& second, size_t size,
            const std::vector<Difference>& differences) const {
    const auto [a, b] = differing_pair(size, differences);
    write(first, a);
    write(second, b);
  }
  // A file of zeros that takes no room on disk.
  void sparse(const std::string& name, std::uint64_t size) const {
    write(name, "");
    fs::resize_file(path(name), size);
  }
  void poke(const std::string& name, std::uint64_t offset, unsigned char byte) const {
    const int fd = ::open(path(name).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::pwrite(fd, &byte, 1, static_cast<off_t>(offset)) != 1) {
      if (fd >= 0) ::close(fd);
      throw std::runtime_error("cannot write into " + name);
    }
    ::close(fd);
  }
  void append(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::app);
    out << bytes;
  }
  void directory(const std::string& name, unsigned mode = 0755) const {
    fs::create_directory(path(name));
    fs::permissions(path(name), fs::perms(mode));
  }
  void fifo(const std::string& name) const {
    if (::mkfifo(path(name).c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + name);
  }
  void link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, path(name));
  }
  void hard_link(const std::string& existing, const std::string& name) const {
    fs::create_hard_link(path(existing), path(name));
  }
  void mode(const std::string& name, unsigned mode) const { fs::permissions(path(name), fs::perms(mode)); }

 private:
  const TempDir& dir_;
};

// What a file looked like before the run. Small files are kept whole; of a
// big one, the size, the time of its last change and its last 64 KiB.
struct Entry {
  fs::file_type type = fs::file_type::none;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::string content;
  bool operator==(const Entry&) const = default;
};

std::string tail_of(const std::string& path, std::uint64_t size) {
  constexpr std::uint64_t kWhole = kMiB;
  constexpr std::uint64_t kTail = 64 * 1024;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "(unreadable)";
  const std::uint64_t from = size <= kWhole ? 0 : size - kTail;
  std::string out(static_cast<size_t>(size - from), '\0');
  const ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(from));
  ::close(fd);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

std::map<std::string, Entry> snapshot(const std::string& root) {
  std::map<std::string, Entry> out;
  for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    Entry entry;
    entry.type = e.symlink_status().type();
    // A directory is checked through its entries: a new one may rightly
    // appear where the program runs.
    if (entry.type == fs::file_type::directory) {
      out[e.path().lexically_relative(root).string()] = std::move(entry);
      continue;
    }
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) entry.content = tail_of(e.path(), entry.size);
    out[e.path().lexically_relative(root).string()] = std::move(entry);
  }
  return out;
}

// What must be true of a file after the run. Every file of the start that
// no check names must be unchanged, and no file that no check names may
// appear.
struct FileCheck {
  enum class Kind { Absent, Bytes, Size };
  std::string name;
  Kind kind = Kind::Absent;
  std::string bytes;
  std::uint64_t size = 0;
};
FileCheck absent(const std::string& name) { return {name, FileCheck::Kind::Absent, "", 0}; }
FileCheck holds(const std::string& name, const std::string& bytes) {
  return {name, FileCheck::Kind::Bytes, bytes, 0};
}
FileCheck sized(const std::string& name, std::uint64_t size) { return {name, FileCheck::Kind::Size, "", size}; }

// ---------------------------------------------------------------------------
// The table.

enum class Terminal { Pty80x25, Pty40x10, None };
enum class Input { Keyboard, DevNull, Closed, Pipe };  // the last three only without a terminal

struct Step {
  enum class Wait { Text, Progress };
  Wait wait = Wait::Progress;
  Line text{};  // with Wait::Text: shown here
  Timeout limit = kWaitLimit;
  std::string keys;  // then typed,
  int signal = 0;    // or sent,
  std::function<void(const Tree&)> change;  // or done to the files
};

Step type_at(const Line& text, const std::string& keys, Timeout limit = kWaitLimit) {
  Step s;
  s.wait = Step::Wait::Text;
  s.text = text;
  s.limit = limit;
  s.keys = keys;
  return s;
}
// The keys, and the signal right after them: the run is still at the text,
// or already working on what the keys set going, however fast it is.
Step type_then_signal(const Line& text, const std::string& keys, int signal) {
  Step s = type_at(text, keys);
  s.signal = signal;
  return s;
}
// Once the progress shows: keys typed, a signal sent, or a change to the files.
Step at_progress(const std::string& keys) {
  Step s;
  s.keys = keys;
  return s;
}
Step signal_at_progress(int signal) {
  Step s;
  s.signal = signal;
  return s;
}
Step change_at_progress(std::function<void(const Tree&)> change) {
  Step s;
  s.change = std::move(change);
  return s;
}

struct Row {
  std::string name{};
  std::function<void(const Tree&)> setup{};
  std::vector<std::string> args{};
  Terminal terminal = Terminal::Pty80x25;
  Input input = Input::Keyboard;
  std::string piped{};  // with Input::Pipe: what the pipe carries before it ends
  bool unprivileged = false;  // permissions must hold, so not as root
  bool reads_gigabytes = false;  // minutes under a checker: left to the plain and sanitizer runs
  std::vector<std::string> needs{};  // paths that must exist for the row to mean anything
  bool applica = false;     // the row runs pelvaro-applica instead of pelvaro
  std::string shell{};      // the program run by /bin/sh -c with these words ("$0" "$@" the program)
  std::string cwd{};        // where the program runs, under the row's directory; empty: there
  std::string stdout_to{};  // standard output goes to this file instead
  std::string err_has{};    // without a terminal: standard error holds this
  std::vector<Step> steps{};
  std::vector<Line> screen{};  // whole rows (trailing blanks aside)
  bool screen_only = false;   // every other row is blank
  ExitStatus status{};
  Timeout limit = kWaitLimit;  // for the program to end
  std::vector<FileCheck> files{};
};

std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.name; }

const std::vector<Line> kFirstMissing = {{1, 3, "Errore nel nome del primo file."}, {2, 3, kNonEsiste}};
const std::vector<Line> kSecondMissing = {{1, 3, "Errore nel nome del secondo file."}, {2, 3, kNonEsiste}};

void equal_pair(const Tree& t) { t.pair("a.bin", "b.bin", 1000, {}); }
// Holes are compared without being read, a few terabytes a second: a pair
// this big takes long enough for something to happen while it is compared.
constexpr std::uint64_t kBigSize = 2048 * kGiB;
void big_pair(const Tree& t) {
  t.sparse("A.BIN", kBigSize);
  t.sparse("B.BIN", kBigSize);
}

// Past 2^32, so that no part of the run may hold it in 32 bits.
constexpr std::uint64_t kHugeSize = 5 * kGiB;
constexpr std::uint64_t kHugeDifference = kHugeSize - 2999;  // 1-based
static_assert(kHugeDifference > (1ULL << 32));

// Ways no answer can come: the run ends early (as Esc at the print-mode
// question does), leaves no code of a comparison it did not finish, and
// never hangs.
std::vector<Row> ended_input_rows(Input input, const std::string& how) {
  std::vector<Row> rows;
  rows.push_back({.name = "PrintModeQuestionWith" + how,
                  .setup = equal_pair,
                  .args = {"a.bin", "b.bin"},
                  .terminal = Terminal::None,
                  .input = input,
                  .screen = {{1, 3, kMancaNome}, {2, 3, kLoStampo}},
                  .screen_only = true,
                  .status = ExitStatus::exited(1)});
  rows.push_back({.name = "StopAtADifferenceWith" + how,
                  .setup = [](const Tree& t) { t.pair("A.BIN", "B.BIN", 100000, {{600, 9}, {90000, 200}}); },
                  .args = {"A.BIN", "B.BIN", "CODICE.TXT"},
                  .terminal = Terminal::None,
                  .input = input,
                  .screen = {{8, 3, kQuestion}, {9, 3, kNoAnswer}, {10, 3, kNoAnswerSaveMode}, {11, 0, ""}},
                  .status = ExitStatus::exited(1),
                  .files = {holds("CODICE.TXT", "")}});
  rows.push_back({.name = "DirectoryModeStopWith" + how,
                  .setup =
                      [](const Tree& t) {
                        t.directory("d1");
                        t.directory("d2");
                        t.pair("d1/0.bin", "d2/0.bin", 2000, {});
                        t.pair("d1/a.bin", "d2/a.bin", 5000, {{100, 65}});
                        t.pair("d1/b.bin", "d2/b.bin", 3000, {{10, 66}});
                      },
                  .args = {"d1", "d2", "codice.txt"},
                  .terminal = Terminal::None,
                  .input = input,
                  .screen = {{8, 3, kQuestion}, {9, 3, kNoAnswer}, {10, 3, kNoAnswerDirectory}, {11, 0, ""}},
                  .status = ExitStatus::exited(1),
                  // The pair wound up before stays; the later one is never reached.
                  .files = {holds("0.ccc", code_block({})), absent("a.ccc"), absent("b.ccc")}});
  return rows;
}

Step type_when_counted(int differences, const std::string& keys) {
  return type_at({6, 25, "Differenze trovate finora: " + std::to_string(differences)}, keys);
}

std::vector<Row> esiti_rows() {
  std::vector<Row> rows;
  // A script's "q" piped in is read during the comparison, as any key is; at
  // the stop no answer is left. It used to be taken as "e": success, and a
  // code of one record of two.
  rows.push_back({.name = "PipedKeyReadBeforeTheStop",
                  .setup =
                      [](const Tree& t) {
                        // The stop far enough in for the key to be read before it.
                        big_pair(t);
                        t.poke("A.BIN", kBigSize / 2, 'A');
                        t.poke("A.BIN", kBigSize / 2 + kBigSize / 4, 'B');
                      },
                  .args = {"A.BIN", "B.BIN", "CODICE.TXT"},
                  .terminal = Terminal::None,
                  .input = Input::Pipe,
                  .piped = "q",
                  .reads_gigabytes = true,
                  .screen = {{8, 3, kQuestion}, {9, 3, kNoAnswer}, {10, 3, kNoAnswerSaveMode}, {11, 0, ""}},
                  .status = ExitStatus::exited(1),
                  .limit = 30000ms,
                  .files = {holds("CODICE.TXT", "")}});
  rows.push_back({.name = "NoAnswerInPrintMode",
                  .setup = [](const Tree& t) { t.pair("A.BIN", "B.BIN", 5000, {{40, 1}}); },
                  .args = {"A.BIN", "B.BIN", "x", "y"},
                  .terminal = Terminal::None,
                  .input = Input::Pipe,
                  .screen = {{8, 3, kQuestion}, {9, 3, kNoAnswer}, {10, 3, kNoAnswerPrintMode}, {11, 0, ""}},
                  .status = ExitStatus::exited(1)});

  // Changes that no later read can see: the whole of each file was read
  // before the first stop.
  const auto pair_20k = [](const Tree& t) {
    t.pair("A.BIN", "B.BIN", 20000, {{10, 'a'}, {15000, 'b'}, {19000, 'c'}});
  };
  const auto answered = [](std::function<void(const Tree&)> change) {
    Step first = type_at({8, 3, kQuestion}, "c");
    first.change = std::move(change);
    return std::vector<Step>{first, type_when_counted(1, "c"), type_when_counted(2, "c")};
  };
  rows.push_back({.name = "SecondFileCutShortAtAStop",
                  .setup = pair_20k,
                  .args = {"A.BIN", "B.BIN", "CODICE.TXT"},
                  .steps = answered([](const Tree& t) { fs::resize_file(t.path("B.BIN"), 3000); }),
                  .screen = {{9, 3, kChanged2}, {10, 3, kVoid}},
                  .status = ExitStatus::exited(1),
                  .files = {sized("B.BIN", 3000), holds("CODICE.TXT", "")}});
  rows.push_back({.name = "FirstFileGrownAtAStop",
                  .setup = pair_20k,
                  .args = {"A.BIN", "B.BIN", "CODICE.TXT"},
                  .steps = answered([](const Tree& t) { t.append("A.BIN", "+"); }),
                  .screen = {{9, 3, kChanged1}, {10, 3, kVoid}},
                  .status = ExitStatus::exited(1),
                  .files = {sized("A.BIN", 20001), holds("CODICE.TXT", "")}});
  {
    std::string rewritten = differing_pair(20000, {{10, 'a'}, {15000, 'b'}, {19000, 'c'}}).second;
    rewritten[4] = 'Z';
    rows.push_back({.name = "SecondFileRewrittenInPlaceAtAStop",
                    .setup = pair_20k,
                    .args = {"A.BIN", "B.BIN", "x", "y"},
                    .steps = answered([](const Tree& t) { t.poke("B.BIN", 4, 'Z'); }),
                    .screen = {{9, 3, kChanged2}, {10, 3, kVoid}},
                    .status = ExitStatus::exited(1),
                    .files = {holds("B.BIN", rewritten)}});
  }
  rows.push_back({.name = "DirectoryModeFileChangedAtAStop",
                  .setup =
                      [](const Tree& t) {
                        t.directory("d1");
                        t.directory("d2");
                        t.pair("d1/0.bin", "d2/0.bin", 2000, {});
                        t.pair("d1/a.bin", "d2/a.bin", 5000, {{100, 65}});
                        t.pair("d1/b.bin", "d2/b.bin", 3000, {{10, 66}});
                      },
                  .args = {"d1", "d2", "codice.txt"},
                  .steps = {[] {
                    Step s = type_at({8, 3, kQuestion}, "c");
                    s.change = [](const Tree& t) { fs::resize_file(t.path("d1/a.bin"), 100); };
                    return s;
                  }()},
                  .screen = {{9, 3, "Il primo file 'd1/a.bin' \u00E8 cambiato durante il confronto."}, {10, 3, kVoid}},
                  .status = ExitStatus::exited(1),
                  .files = {sized("d1/a.bin", 100), holds("0.ccc", code_block({})), absent("a.ccc")}});
  return rows;
}

std::vector<Row> failure_rows() {
  std::vector<Row> rows = {
      // --- Names that lead to nothing the program can compare.
      {.name = "MissingFirstFile",
       .setup = equal_pair,
       .args = {"manca.bin", "b.bin", "codice.txt"},
       .screen = kFirstMissing,
       .screen_only = true,
       .status = ExitStatus::exited(1),
       .files = {absent("codice.txt")}},
      {.name = "MissingSecondFile",
       .setup = equal_pair,
       .args = {"a.bin", "manca.bin", "codice.txt"},
       .screen = kSecondMissing,
       .screen_only = true,
       .status = ExitStatus::exited(1),
       .files = {absent("codice.txt")}},
      {.name = "UnreadableFirstFile",
       .setup =
           [](const Tree& t) {
             equal_pair(t);
             t.mode("a.bin", 0);
           },
       .args = {"a.bin", "b.bin", "codice.txt"},
       .unprivileged = true,
       .screen = {{1, 3, "Impossibile aprire il primo file 'a.bin'."}, {2, 3, "Motivo: permesso negato."}},
       .screen_only = true,
       .status = ExitStatus::exited(1),
       .files = {absent("codice.txt")}},
      {.name = "UnreadableSecondFile",
       .setup =
           [](const Tree& t) {
             equal_pair(t);
             t.mode("b.bin", 0);
           },
       .args = {"a.bin", "b.bin", "codice.txt"},
       .unprivileged = true,
       .screen = {{1, 3, "Impossibile aprire il secondo file 'b.bin'."}, {2, 3, "Motivo: permesso negato."}},
       .screen_only = true,
       .status = ExitStatus::exited(1),
       .files = {absent("codice.txt")}},
      {.name = "DirectoryAsSecondName",
       .setup =
           [](const Tree& t) {
             equal_pair(t);
             t.directory("cartella");
           },
       .args = {"a.bin", "cartella", "codice.txt"},
       .screen = {{1, 3, "Errore nel nome del secondo file."}, {2, 3, "Motivo: \u00E8 una directory."}},
       .screen_only = true,
       .status = ExitStatus::exited(1),
       .files = {absent("codice.txt")}},
      // A device that never ends, and has no size to check, as either name
      // (a FIFO is a stream now: streams_devices_e2e_test.cpp).
      {.name = "DevZeroAsFirstName",
       .setup = equal_pair,
       .args = {"/dev/zero", "b.bin", "codice.txt"},
       .needs = {"/dev/zero"},
       .screen = kFirstMissing,
       .screen_only = true,
       .status = ExitStatus::exited(1),
       .limit = 5000ms,
       .files = {absent("codice.txt")}},
      // A device that never ends, and has no size to check.
      {.name = "DevZeroAsSecondName",
       .setup = equal_pair,
       .args = {"a.bin", "/dev/zero", "codice.txt"},
       .needs = {"/dev/zero"},
       .screen = kSecondMissing,
       .screen_only = true,
       .status = ExitStatus::exited(1),
       .limit = 5000ms,
       .files = {absent("codice.txt")}},
      {.name = "DifferentSizes",
       .setup =
           [](const Tree& t) {
             t.write("a.bin", std::string(4096, 'a'));
             t.write("b.bin", std::string(4095, 'a'));
           },
       .args = {"a.bin", "b.bin", "codice.txt"},
       .screen = {{1, 0, "I file hanno grandezze diverse!"},
                  {4, 0, "  'a.bin' -> 4096 Byte"},
                  {6, 0, "  'b.bin' -> 4095 Byte"}},
       .screen_only = true,
       .status = ExitStatus::exited(1),
       .files = {holds("codice.txt", "")}},

      // --- The code file cannot be written where it was asked for.
      // A device takes no code file: /dev/full would only ever say "no room".
      {.name = "DeviceAsCodeFile",
       .setup = [](const Tree& t) { t.pair("a.bin", "b.bin", 10000, {{5000, 'A'}}); },
       .args = {"a.bin", "b.bin", "/dev/full"},
       .needs = {"/dev/full"},
       .screen = {{1, 3, "Impossibile creare il file del codice '/dev/full'."},
                  {2, 3, "Motivo: non \u00E8 un file ordinario."}},
       .screen_only = true,
       .status = ExitStatus::exited(1)},
      {.name = "CodeFileInAReadOnlyDirectory",
       .setup =
           [](const Tree& t) {
             equal_pair(t);
             t.directory("sola", 0555);
           },
       .args = {"a.bin", "b.bin", "sola/codice.txt"},
       .unprivileged = true,
       .screen = {{1, 3, "Impossibile creare il file del codice 'sola/codice.txt'."},
                  {2, 3, "Motivo: permesso negato."}},
       .screen_only = true,
       .status = ExitStatus::exited(1),
       .files = {absent("sola/codice.txt")}},
  };

  // A code file that would empty one of the inputs.
  struct Alias {
    std::string name;
    std::string code;
  };
  for (const Alias& a : {Alias{"CodeFileIsTheFirstInput", "a.bin"}, Alias{"CodeFileIsTheSecondInput", "b.bin"},
                         Alias{"CodeFileIsALinkToTheFirstInput", "alias"}}) {
    rows.push_back({.name = a.name,
                    .setup =
                        [](const Tree& t) {
                          t.pair("a.bin", "b.bin", 1000, {{10, 'x'}});
                          t.link("a.bin", "alias");
                        },
                    .args = {"a.bin", "b.bin", a.code},
                    .screen = {{1, 3, "Il file del codice non pu\u00F2 essere uno dei file da confrontare."},
                               {2, 3, "Scegli un altro nome per il file del codice."}},
                    .screen_only = true,
                    .status = ExitStatus::exited(1)});
  }

  // --- An input that changes while it is compared.
  rows.push_back({.name = "FirstFileShrinksWhileCompared",
                  .setup = big_pair,
                  .args = {"A.BIN", "B.BIN", "x", "y"},
                  .steps = {change_at_progress([](const Tree& t) { fs::resize_file(t.path("A.BIN"), kMiB); })},
                  .screen = {{9, 3, "Il primo file 'A.BIN' \u00E8 cambiato durante il confronto."},
                             {10, 3, "Il confronto non vale e il codice non \u00E8 stato salvato."}},
                  .status = ExitStatus::exited(1),
                  .files = {sized("A.BIN", kMiB)}});
  rows.push_back({.name = "SecondFileShrinksInSaveMode",
                  .setup = big_pair,
                  .args = {"A.BIN", "B.BIN", "CODICE.TXT"},
                  .steps = {change_at_progress([](const Tree& t) { fs::resize_file(t.path("B.BIN"), kMiB); })},
                  .screen = {{9, 3, "Il secondo file 'B.BIN' \u00E8 cambiato durante il confronto."},
                             {10, 3, "Il confronto non vale e il codice non \u00E8 stato salvato."}},
                  .status = ExitStatus::exited(1),
                  // A code file of a comparison that does not hold is no use: it
                  // stays as the start-up made it, empty.
                  .files = {sized("B.BIN", kMiB), holds("CODICE.TXT", "")}});
  rows.push_back({.name = "FirstFileGrowsWhileCompared",
                  .setup = big_pair,
                  .args = {"A.BIN", "B.BIN", "x", "y"},
                  .reads_gigabytes = true,
                  .steps = {change_at_progress([](const Tree& t) { t.append("A.BIN", "+"); })},
                  .screen = {{9, 3, "Il primo file 'A.BIN' \u00E8 cambiato durante il confronto."},
                             {10, 3, "Il confronto non vale e il codice non \u00E8 stato salvato."}},
                  .status = ExitStatus::exited(1),
                  .limit = 30000ms,
                  .files = {sized("A.BIN", kBigSize + 1)}});

  // --- Control bytes in a name reach the terminal only as glyphs.
  for (Terminal terminal : {Terminal::Pty80x25, Terminal::None}) {
    const std::string where = terminal == Terminal::None ? "WithoutTerminal" : "InTerminal";
    rows.push_back({.name = "ControlBytesInTheSizeReport" + where,
                    .setup =
                        [](const Tree& t) {
                          t.write(kControlName, std::string(1000, 'a'));
                          t.write("b.bin", std::string(1001, 'a'));
                        },
                    .args = {kControlName, "b.bin", "codice.txt"},
                    .terminal = terminal,
                    .input = terminal == Terminal::None ? Input::DevNull : Input::Keyboard,
                    .screen = {{1, 0, "I file hanno grandezze diverse!"},
                               {4, 0, "  '" + kControlGlyphs + "' -> 1000 Byte"},
                               {6, 0, "  'b.bin' -> 1001 Byte"}},
                    .screen_only = true,
                    .status = ExitStatus::exited(1),
                    .files = {holds("codice.txt", "")}});
    rows.push_back({.name = "ControlBytesInAnErrorMessage" + where,
                    .setup = equal_pair,
                    .args = {"a.bin", "b.bin", "manca/" + kControlName},
                    .terminal = terminal,
                    .input = terminal == Terminal::None ? Input::DevNull : Input::Keyboard,
                    .screen = {{1, 3, "Impossibile creare il file del codice 'manca/" + kControlGlyphs + "'."},
                               {2, 3, "Motivo: non esiste."}},
                    .screen_only = true,
                    .status = ExitStatus::exited(1)});
  }

  // --- Sizes at the edges.
  rows.push_back({.name = "FilesOver4GiB",
                  .setup =
                      [](const Tree& t) {
                        t.sparse("A.BIN", kHugeSize);
                        t.sparse("B.BIN", kHugeSize);
                        t.poke("A.BIN", kHugeDifference - 1, 'A');
                      },
                  .args = {"A.BIN", "B.BIN", "CODICE.TXT"},
                  .reads_gigabytes = true,
                  .steps = {type_at({8, 3, kQuestion}, "q", 60000ms)},
                  .screen = {{9, 3, "I file sono diversi! Differenze:1"},
                             {11, 3, "Codice salvato nel file: CODICE.TXT"}},
                  .status = ExitStatus::exited(0),
                  .limit = 30000ms,
                  .files = {holds("CODICE.TXT", code_file({record(kHugeDifference, 'A')}))}});
  rows.push_back({.name = "EmptyPair",
                  .setup =
                      [](const Tree& t) {
                        t.write("a.bin", "");
                        t.write("b.bin", "");
                      },
                  .args = {"a.bin", "b.bin", "codice.txt"},
                  .screen = {{9, 3, "File uguali!"}},
                  .status = ExitStatus::exited(0),
                  .files = {holds("codice.txt", code_file({}))}});

  // --- Standard input that can give no key.
  for (Input input : {Input::DevNull, Input::Closed}) {
    for (Row& r : ended_input_rows(input, input == Input::DevNull ? "StdinDevNull" : "StdinClosed")) {
      rows.push_back(std::move(r));
    }
  }

  // --- Results that must not mislead: no answer at a stop, files changed
  // where they were read already. The run ends early and leaves no code of
  // the comparison it could not finish; pairs wound up before keep theirs.
  for (Row& r : esiti_rows()) rows.push_back(std::move(r));

  // --- Signals during a comparison: the terminal must come back as it was.
  rows.push_back({.name = "CtrlCDuringComparison",
                  .setup = big_pair,
                  .args = {"A.BIN", "B.BIN", "x", "y"},
                  .steps = {at_progress("\x03")},
                  .status = ExitStatus::signaled(SIGINT),
                  .limit = 5000ms});
  rows.push_back({.name = "SigtermDuringComparison",
                  .setup = big_pair,
                  .args = {"A.BIN", "B.BIN", "x", "y"},
                  .steps = {signal_at_progress(SIGTERM)},
                  .status = ExitStatus::signaled(SIGTERM),
                  .limit = 5000ms});

  // --- A terminal too small for the screen.
  rows.push_back({.name = "TypicalRunOn40x10",
                  .setup = [](const Tree& t) { t.pair("ALFA.DAT", "BETA.DAT", 10000, {{1234, 65}}); },
                  .args = {"ALFA.DAT", "BETA.DAT", "CODICE.TXT"},
                  .terminal = Terminal::Pty40x10,
                  .steps = {type_at({8, 3, "Ho trovato una differenza!"}, "c")},
                  .status = ExitStatus::exited(0),
                  .files = {holds("CODICE.TXT", code_file({record(1234, 65)}))}});
  return rows;
}

// ---------------------------------------------------------------------------
// Code files that no crash, link or odd name can turn against the user.

// Two files that differ at every byte, so that the code grows as fast as
// the comparison goes.
void all_different(const Tree& t, const std::string& first, const std::string& second, size_t size) {
  std::string a(size, '\0');
  std::string b(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    a[i] = static_cast<char>('a' + i % 26);
    b[i] = static_cast<char>(a[i] ^ 0x20);
  }
  t.write(first, a);
  t.write(second, b);
}
constexpr size_t kLongRun = 4 * kMiB;

void equal_dirs(const Tree& t, const std::vector<std::string>& names, size_t size = 1000) {
  t.directory("d1");
  t.directory("d2");
  for (const std::string& n : names) t.pair("d1/" + n, "d2/" + n, size, {});
}

std::string note(const std::string& entry, const std::string& name, const std::string& why) {
  return "   Codice di '" + entry + "' in '" + name + "' (" + why + ").";
}

const std::string kSavedInCwd = "Codici salvati nella directory corrente: ";

std::vector<Row> code_file_safety_rows() {
  std::vector<Row> rows;
  const std::string empty_block = code_block({});

  // A name in the current directory that leads (by a symbolic or a hard
  // link) to a file being compared is never emptied: its entry's code goes
  // under another name.
  rows.push_back({.name = "CodeFileNamesThatLeadToComparedFiles",
                  .setup =
                      [](const Tree& t) {
                        equal_dirs(t, {"f1.bin", "f3.bin"});
                        t.pair("d1/f2.bin", "d2/f2.bin", 100000, {});
                        t.directory("cur");
                        t.link("../d1/f2.bin", "cur/f1.ccc");
                        t.hard_link("d2/f3.bin", "cur/f2.ccc");
                      },
                  .args = {"../d1", "../d2", "x"},
                  .cwd = "cur",
                  .screen = {{9, 3, "File uguali!"},
                             {11, 3, kSavedInCwd + "3 file."},
                             {12, 0, note("f1.bin", "f1.bin.ccc", "'f1.ccc' porta a un file confrontato")},
                             {13, 0, note("f2.bin", "f2.bin.ccc", "'f2.ccc' porta a un file confrontato")}},
                  .status = ExitStatus::exited(0),
                  .files = {holds("cur/f1.bin.ccc", empty_block), holds("cur/f2.bin.ccc", empty_block),
                            holds("cur/f3.ccc", empty_block)}});

  // A code file's name that is a link: the code goes where it leads, and the
  // link stays.
  rows.push_back({.name = "CodeFileNameThatIsALink",
                  .setup =
                      [](const Tree& t) {
                        t.pair("a.bin", "b.bin", 1000, {{10, 'x'}});
                        t.directory("altrove");
                        t.write("altrove/vero.cod", "un vecchio codice");
                        t.link("altrove/vero.cod", "codice");
                      },
                  .args = {"a.bin", "b.bin", "codice"},
                  .steps = {type_at({8, 3, kQuestion}, "c")},
                  .screen = {{9, 3, "I file sono diversi! Differenze:1"}, {11, 3, "Codice salvato nel file: codice"}},
                  .status = ExitStatus::exited(0),
                  .files = {holds("altrove/vero.cod", code_file({record(10, 'x')}))}});

  rows.push_back({.name = "CodeFileNameThatIsADanglingLink",
                  .setup =
                      [](const Tree& t) {
                        equal_pair(t);
                        t.directory("altrove");
                        t.link("altrove/nuovo.cod", "codice");
                      },
                  .args = {"a.bin", "b.bin", "codice"},
                  .screen = {{9, 3, "File uguali!"}},
                  .status = ExitStatus::exited(0),
                  .files = {holds("altrove/nuovo.cod", code_file({}))}});
  // Where no temporary file can be made, the file that was there is not
  // emptied for nothing.
  rows.push_back({.name = "WritableCodeFileInAReadOnlyDirectory",
                  .setup =
                      [](const Tree& t) {
                        equal_pair(t);
                        t.directory("sola");
                        t.write("sola/codice.txt", "un vecchio codice");
                        t.mode("sola/codice.txt", 0666);
                        t.mode("sola", 0555);
                      },
                  .args = {"a.bin", "b.bin", "sola/codice.txt"},
                  .unprivileged = true,
                  .screen = {{1, 3, "Impossibile creare il file del codice 'sola/codice.txt'."},
                             {2, 3, "Motivo: permesso negato."}},
                  .screen_only = true,
                  .status = ExitStatus::exited(1)});

  // A signal during a save: the code file's name holds no partial code and
  // no temporary file stays behind. The answer goes on to the next stop, so
  // the signal finds the run unfinished however fast the program runs and
  // however long the test waits to send it.
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    rows.push_back({.name = std::string("SaveCutShortBy") + (sig == SIGTERM ? "Sigterm" : sig == SIGHUP ? "Sighup" : "Sigint"),
                    .setup = [](const Tree& t) { all_different(t, "A.BIN", "B.BIN", kLongRun); },
                    .args = {"A.BIN", "B.BIN", "CS"},
                    .steps = {type_then_signal({8, 3, kQuestion}, "c", sig)},
                    .status = ExitStatus::signaled(sig),
                    .limit = 5000ms,
                    .files = {holds("CS", "")}});
  }
  // The same for a .ccc file; one left by an earlier run stays exactly as
  // it was: the pair's name is touched only at the pair's wrap-up.
  rows.push_back({.name = "DirectoryModeCutShortBySigterm",
                  .setup =
                      [](const Tree& t) {
                        equal_dirs(t, {"a.bin"});
                        all_different(t, "d1/b.bin", "d2/b.bin", kLongRun);
                        t.write("b.ccc", code_block({record(7, 7)}));
                      },
                  .args = {"d1", "d2", "x"},
                  .steps = {type_then_signal({8, 3, kQuestion}, "c", SIGTERM)},
                  .status = ExitStatus::signaled(SIGTERM),
                  .limit = 5000ms,
                  .files = {holds("a.ccc", empty_block), holds("b.ccc", code_block({record(7, 7)}))}});

  // Every early end during a directory pair leaves that pair's code file
  // name as it was: an older file whole, no file where there was none.
  const auto three_pairs = [](const Tree& t) {
    equal_dirs(t, {"a.bin", "c.bin"});
    t.pair("d1/b.bin", "d2/b.bin", 1000, {{10, 'x'}, {20, 'y'}});
    t.write("b.ccc", code_block({record(7, 7)}));
  };
  rows.push_back({.name = "DirectoryModeCutShortBySigintAtAStop",
                  .setup = three_pairs,
                  .args = {"d1", "d2", "x"},
                  .steps = {type_then_signal({8, 3, kQuestion}, "", SIGINT)},
                  .status = ExitStatus::signaled(SIGINT),
                  .limit = 5000ms,
                  .files = {holds("a.ccc", empty_block), holds("b.ccc", code_block({record(7, 7)})),
                            absent("c.ccc")}});
  rows.push_back({.name = "DirectoryModeNoAnswerKeepsTheOlderCode",
                  .setup = three_pairs,
                  .args = {"d1", "d2", "x"},
                  .terminal = Terminal::None,
                  .input = Input::Pipe,
                  .piped = "",
                  .screen = {{8, 3, kQuestion}, {9, 3, kNoAnswer}},
                  .status = ExitStatus::exited(1),
                  .files = {holds("a.ccc", empty_block), holds("b.ccc", code_block({record(7, 7)})),
                            absent("c.ccc")}});

  // The null device takes the code, to have none; it stays the device.
  rows.push_back({.name = "NullDeviceAsCodeFile",
                  .setup = [](const Tree& t) { t.pair("A.BIN", "B.BIN", 5000, {{40, 1}}); },
                  .args = {"A.BIN", "B.BIN", "/dev/null"},
                  .needs = {"/dev/null"},
                  .steps = {type_at({8, 3, kQuestion}, "c")},
                  .screen = {{9, 3, "I file sono diversi! Differenze:1"}, {11, 3, "Codice salvato nel file: /dev/null"}},
                  .status = ExitStatus::exited(0)});

  // A FIFO (or anything but an ordinary file) as the code file's name is
  // refused at once instead of waiting for a reader.
  rows.push_back({.name = "FifoAsCodeFile",
                  .setup =
                      [](const Tree& t) {
                        equal_pair(t);
                        t.fifo("tubo");
                      },
                  .args = {"a.bin", "b.bin", "tubo"},
                  .screen = {{1, 3, "Impossibile creare il file del codice 'tubo'."},
                             {2, 3, "Motivo: non \u00E8 un file ordinario."}},
                  .screen_only = true,
                  .status = ExitStatus::exited(1),
                  .limit = 5000ms});
  rows.push_back({.name = "FifoAsACccFile",
                  .setup =
                      [](const Tree& t) {
                        equal_dirs(t, {"a.bin", "x.bin"});
                        t.fifo("x.ccc");
                      },
                  .args = {"d1", "d2", "x"},
                  .screen = {{9, 3, "Impossibile creare il file del codice 'x.ccc'."},
                             {10, 3, "Motivo: non \u00E8 un file ordinario."}},
                  .status = ExitStatus::exited(1),
                  .limit = 5000ms,
                  .files = {holds("a.ccc", empty_block)}});

  // With the current directory one of the two, a code file never takes the
  // name of an entry still to be compared: d2 has no x.ccc, and must not
  // get one from the run itself.
  rows.push_back({.name = "CurrentDirectoryIsTheSecondDirectory",
                  .setup =
                      [](const Tree& t) {
                        equal_dirs(t, {"x.bin", "y.bin"});
                        t.write("d1/x.ccc", std::string(500, 'c'));
                      },
                  .args = {"../d1", ".", "x"},
                  .cwd = "d2",
                  .screen = {{1, 0, "  DNella seconda directory manca il file 'x.ccc'."},
                             {2, 3, "Ogni file va confrontato con quello dello stesso nome."}},
                  .status = ExitStatus::exited(1),
                  .files = {holds("d2/x.bin.ccc", empty_block)}});

  // Names that exist as typed are taken as typed, wildcards or not.
  rows.push_back({.name = "NamesWithWildcardsThatExist",
                  .setup =
                      [](const Tree& t) {
                        t.write("q?", std::string(10000, 'q'));
                        t.write("q!", std::string(500, 'q'));
                        t.write("r?", std::string(10000, 'q'));
                      },
                  .args = {"q?", "r?", "codice"},
                  .screen = {{9, 3, "File uguali!"}},
                  .status = ExitStatus::exited(0),
                  .files = {holds("codice", code_file({}))}});
  rows.push_back({.name = "EntriesWithWildcardsInDirectoryMode",
                  .setup =
                      [](const Tree& t) {
                        t.directory("d1");
                        t.directory("d2");
                        for (const char* d : {"d1/", "d2/"}) {
                          t.write(std::string(d) + "q?", std::string(10000, 'q'));
                          t.write(std::string(d) + "q!", std::string(500, 'q'));
                        }
                      },
                  .args = {"d1", "d2", "x"},
                  .screen = {{9, 3, "File uguali!"}, {11, 3, kSavedInCwd + "2 file."}},
                  .status = ExitStatus::exited(0),
                  .files = {holds("q?.ccc", empty_block), holds("q!.ccc", empty_block)}});

  // As shell completion types directory names.
  rows.push_back({.name = "TrailingSlashesOnDirectoryNames",
                  .setup = [](const Tree& t) { equal_dirs(t, {"a.bin"}); },
                  .args = {"d1/", "d2/", "x"},
                  .screen = {{9, 3, "File uguali!"}, {11, 3, kSavedInCwd + "1 file."}},
                  .status = ExitStatus::exited(0),
                  .files = {holds("a.ccc", empty_block)}});

  // A code file name past the file system's limit is shortened; the entries
  // after it are compared too.
  const std::string long_entry(253, 'n');
  rows.push_back({.name = "EntryNameTooLongForItsCodeFile",
                  .setup = [long_entry](const Tree& t) { equal_dirs(t, {long_entry, "z.bin"}); },
                  .args = {"d1", "d2", "x"},
                  .screen = {{9, 3, "File uguali!"}, {11, 3, kSavedInCwd + "2 file."}},
                  .status = ExitStatus::exited(0),
                  .files = {holds(std::string(251, 'n') + ".ccc", empty_block), holds("z.ccc", empty_block)}});

  // Response files: the words of an ordinary file of bounded size, or a
  // message that names why not.
  rows.push_back({.name = "ResponseFile",
                  .setup =
                      [](const Tree& t) {
                        equal_pair(t);
                        t.write("lista", "a.bin \"b.bin\"\ncodice.txt\n");
                      },
                  .args = {"@lista"},
                  .screen = {{9, 3, "File uguali!"}},
                  .status = ExitStatus::exited(0),
                  .files = {holds("codice.txt", code_file({}))}});
  struct BadResponse {
    std::string name;
    std::function<void(const Tree&)> setup;
    std::string word;
    std::string reason;
    bool unprivileged = false;
  };
  const std::vector<BadResponse> bad = {
      {"ResponseFileMissing", equal_pair, "@manca", "non esiste"},
      {"ResponseFileIsADirectory", [](const Tree& t) { t.directory("cartella"); }, "@cartella",
       "\u00E8 una directory"},
      {"ResponseFileIsAFifo", [](const Tree& t) { t.fifo("tubo"); }, "@tubo", "non \u00E8 un file ordinario"},
      {"ResponseFileIsDevZero", [](const Tree&) {}, "@/dev/zero", "non \u00E8 un file ordinario"},
      {"ResponseFileOverOneMiB", [](const Tree& t) { t.write("lista", std::string(kMiB + 1, ' ')); }, "@lista",
       "supera il limite di 1 MiB"},
      {"ResponseFileWithANulByte",
       [](const Tree& t) {
         equal_pair(t);
         t.write("A", "a");
         t.write("lista", std::string("A\0X b.bin c", 11));
       },
       "@lista", "contiene un byte nullo"},
      {"ResponseFileUnreadable",
       [](const Tree& t) {
         t.write("lista", "a.bin b.bin c");
         t.mode("lista", 0);
       },
       "@lista", "permesso negato", true},
  };
  for (const BadResponse& b : bad) {
    rows.push_back({.name = b.name,
                    .setup = b.setup,
                    .args = {b.word},
                    .unprivileged = b.unprivileged,
                    .needs = b.word == "@/dev/zero" ? std::vector<std::string>{"/dev/zero"} : std::vector<std::string>{},
                    .screen = {{1, 3, "Impossibile leggere il file di risposta '" + b.word.substr(1) + "'."},
                               {2, 3, "Motivo: " + b.reason + "."}},
                    .screen_only = true,
                    .status = ExitStatus::exited(1),
                    .limit = 5000ms});
  }

  // Permissions named as what they are, where "does not exist" or "is
  // empty" would be said.
  rows.push_back({.name = "UnreadableFirstDirectory",
                  .setup =
                      [](const Tree& t) {
                        equal_dirs(t, {"a.bin"});
                        t.mode("d1", 0333);
                      },
                  .args = {"d1", "d2", "x"},
                  .unprivileged = true,
                  .screen = {{1, 3, "Impossibile leggere la prima directory 'd1'."},
                             {2, 3, "Motivo: permesso negato."}},
                  .screen_only = true,
                  .status = ExitStatus::exited(1)});
  rows.push_back({.name = "SecondDirectoryWithoutSearchPermission",
                  .setup =
                      [](const Tree& t) {
                        equal_dirs(t, {"a.bin"});
                        t.mode("d2", 0666);
                      },
                  .args = {"d1", "d2", "x"},
                  .unprivileged = true,
                  .screen = {{1, 3, "Impossibile leggere la seconda directory 'd2'."},
                             {2, 3, "Motivo: permesso negato."}},
                  .screen_only = true,
                  .status = ExitStatus::exited(1)});
  for (const bool first : {true, false}) {
    rows.push_back({.name = first ? "FirstFileBehindADirectoryWithoutSearchPermission"
                                  : "SecondFileBehindADirectoryWithoutSearchPermission",
                    .setup =
                        [](const Tree& t) {
                          t.directory("chiusa");
                          t.pair("chiusa/a.bin", "b.bin", 1000, {});
                          t.mode("chiusa", 0666);
                        },
                    .args = first ? std::vector<std::string>{"chiusa/a.bin", "b.bin", "codice"}
                                  : std::vector<std::string>{"b.bin", "chiusa/a.bin", "codice"},
                    .unprivileged = true,
                    .screen = {{1, 3, first ? "Errore nel nome del primo file." : "Errore nel nome del secondo file."},
                               {2, 3, "Motivo: permesso negato."}},
                    .screen_only = true,
                    .status = ExitStatus::exited(1)});
  }

  // Standard output on a full disk: the final screen is lost, and the run
  // says so instead of ending with status 0.
  rows.push_back({.name = "StdoutOnAFullDiskWithATerminal",
                  .setup = equal_pair,
                  .args = {"a.bin", "b.bin", "codice.txt"},
                  .needs = {"/dev/full"},
                  .stdout_to = "/dev/full",
                  .screen = {{9, 3, "File uguali!"},
                             {10, 0, "Impossibile scrivere lo standard output: spazio esaurito sul disco."}},
                  .status = ExitStatus::exited(1),
                  .files = {holds("codice.txt", code_file({}))}});
  rows.push_back({.name = "StdoutOnAFullDiskWithoutTerminal",
                  .setup = equal_pair,
                  .args = {"a.bin", "b.bin", "codice.txt"},
                  .terminal = Terminal::None,
                  .input = Input::DevNull,
                  .needs = {"/dev/full"},
                  .stdout_to = "/dev/full",
                  .err_has = "Impossibile scrivere lo standard output: spazio esaurito sul disco.",
                  .status = ExitStatus::exited(1),
                  .files = {holds("codice.txt", code_file({}))}});
  return rows;
}

// pelvaro-applica where what it is given, or what it runs under, fails it.
std::vector<Row> applica_rows() {
  // A code file of records at every `step` bytes from `step` to `size`.
  const auto code_every = [](std::uint64_t step, std::uint64_t size, unsigned value) {
    std::string out;
    std::vector<std::string> block;
    for (std::uint64_t p = step; p <= size; p += step) {
      block.push_back(record(p, value));
      if (block.size() == 30) {
        out += code_block(block);
        block.clear();
      }
    }
    return out + code_block(block) + "\xFE";
  };
  // 40 blocks of 512 bytes: 20,480.
  const std::string size_limit = "ulimit -f 40; exec \"$0\" \"$@\"";
  std::string part_written(100000, 'x');
  for (std::uint64_t p = 1000; p <= 20480; p += 1000) part_written[p - 1] = 'y';
  std::vector<Row> rows;
  // The undo code of 3,000 records does not fit: SIGXFSZ would end the
  // program without a word. Nothing is left of the undo code, under any name.
  rows.push_back({.name = "ApplicaUndoCodePastTheFileSizeLimit",
                  .setup =
                      [code_every](const Tree& t) {
                        t.write("B", std::string(100000, 'x'));
                        t.write("C", code_every(30, 90000, 'y'));
                      },
                  .args = {"--annulla", "U", "C", "B"},
                  .terminal = Terminal::None,
                  .applica = true,
                  .shell = size_limit,
                  .err_has = "pelvaro-applica: U: scrittura non riuscita: file troppo grande\n"
                             "pelvaro-applica: B: niente \u00E8 stato cambiato: lo stesso comando ripetuto, rimossa la "
                             "causa dell'errore, applica il codice\n",
                  .status = ExitStatus::exited(1),
                  .files = {absent("U")}});
  // The target's writes past the limit fail: what lies below it is
  // written (the write that crosses it is cut short there), and the
  // message says how to finish.
  rows.push_back({.name = "ApplicaTargetPastTheFileSizeLimit",
                  .setup =
                      [code_every](const Tree& t) {
                        t.write("B", std::string(100000, 'x'));
                        t.write("C", code_every(1000, 100000, 'y'));
                      },
                  .args = {"C", "B"},
                  .terminal = Terminal::None,
                  .applica = true,
                  .shell = size_limit,
                  .err_has = "pelvaro-applica: B: scrittura non riuscita: file troppo grande\n"
                             "pelvaro-applica: B: il file pu\u00F2 essere stato corretto solo in parte: lo stesso "
                             "comando ripetuto, rimossa la causa dell'errore, completa la correzione\n",
                  .status = ExitStatus::exited(1),
                  .files = {holds("B", part_written)}});
  // A listing nobody can see is no listing.
  rows.push_back({.name = "ElencaWithStandardOutputClosed",
                  .setup = [code_every](const Tree& t) { t.write("C", code_every(7, 700, 'y')); },
                  .args = {"--elenca", "C"},
                  .terminal = Terminal::None,
                  .applica = true,
                  .shell = "exec \"$0\" \"$@\" >&-",
                  .err_has = "pelvaro-applica: scrittura dell'elenco non riuscita: lo standard output \u00E8 chiuso\n",
                  .status = ExitStatus::exited(1)});
  return rows;
}

// ---------------------------------------------------------------------------
// Running a row.

struct Outcome {
  ExitStatus status{};
  std::vector<std::string> rows;  // trailing blanks cut
  std::string shown;              // the whole screen, for failure messages
};

std::string setpriv_path() {
  for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "";
}

// Every directory above path can be entered by anybody.
bool world_reachable(const fs::path& path) {
  for (fs::path p = path.parent_path(); !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (p == p.root_path()) break;
  }
  return true;
}

// Valid UTF-8 holding no control character but the line feed.
std::string raw_control_in(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return "invalid UTF-8 at byte " + std::to_string(i);
    std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return "invalid UTF-8 at byte " + std::to_string(i);
      cp = cp << 6 | (c & 0x3F);
    }
    if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp <= 0x9F)) {
      return "control character " + std::to_string(cp) + " at byte " + std::to_string(i);
    }
    i += n;
  }
  return "";
}

std::vector<std::string> split_rows(const std::string& text) {
  std::vector<std::string> rows;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    rows.push_back(trim_right(text.substr(from, end == std::string::npos ? std::string::npos : end - from)));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return rows;
}

// A row's text as separate lines: parted at three blanks or more, trimmed.
std::vector<std::string> texts_apart(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    size_t end = text.find("   ", i);
    if (end == std::string::npos) end = text.size();
    size_t last = end;
    while (last > i && text[last - 1] == ' ') --last;
    out.push_back(text.substr(i, last - i));
    i = end;
  }
  return out;
}

bool wait_step(PtySession& s, const Step& step) {
  if (step.wait == Step::Wait::Text) return s.wait_for_text(step.text.row, step.text.col, step.text.text, step.limit);
  return s.wait_until([&] { return shown_percentage(s).has_value(); }, step.limit);
}

std::string cwd_of(const Row& row, const Tree& tree) { return row.cwd.empty() ? tree.root() : tree.path(row.cwd); }

Outcome run_in_terminal(const Row& row, const Tree& tree, std::vector<std::string> argv) {
  SessionOptions options;
  if (!row.stdout_to.empty()) {
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >" + row.stdout_to});
  }
  options.argv = argv;
  options.cwd = cwd_of(row, tree);
  if (row.terminal == Terminal::Pty40x10) {
    options.rows = 10;
    options.cols = 40;
  }
  PtySession s(options);
  for (const Step& step : row.steps) {
    if (!wait_step(s, step)) {
      ADD_FAILURE() << "waited in vain for "
                    << (step.wait == Step::Wait::Text ? "'" + step.text.text + "'" : std::string("the progress"))
                    << "\n" << s.screen_text();
      break;
    }
    // A change first: keys typed with it must find it done.
    if (step.change) step.change(tree);
    if (!step.keys.empty()) s.send(step.keys);
    if (step.signal != 0) ::kill(s.pid(), step.signal);
  }
  Outcome out;
  out.status = s.wait_exit(row.limit);
  out.shown = s.screen_text();
  for (int r = 0; r < s.rows(); ++r) out.rows.push_back(trim_right(s.row_text(r)));

  // Whatever a name held, nothing may have acted on the terminal.
  EXPECT_TRUE(s.titles().empty()) << "title set to '" << s.titles().front() << "'";
  EXPECT_FALSE(s.altscreen_used());
  // On every way out, signals included, the terminal is left as it was found.
  expect_mode_restored(s);
  return out;
}

Outcome run_without_terminal(const Row& row, const Tree& tree, std::vector<std::string> argv) {
  PlainOptions options;
  if (row.input == Input::Closed) {
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 0<&-"});
  } else if (row.input == Input::Pipe) {
    options.stdin_data = row.piped;
  } else {
    options.stdin_file = "/dev/null";
  }
  options.argv = argv;
  options.cwd = cwd_of(row, tree);
  options.limit = row.limit;
  options.stdout_file = row.stdout_to;
  const PlainResult r = run_plain(options);
  EXPECT_FALSE(r.timed_out) << "the program hung; stderr: " << r.err;
  if (!row.err_has.empty()) {
    EXPECT_NE(r.err.find(row.err_has), std::string::npos) << r.err;
  }
  EXPECT_EQ(raw_control_in(r.out), "") << r.out;
  return {r.status, split_rows(r.out), r.out + "\nstderr: " + r.err};
}

// Each file named by a check as the check says; every other file as it was
// before the run, and nothing new.
void check_files(const Row& row, const TempDir& dir, const std::map<std::string, Entry>& before) {
  std::map<std::string, Entry> after = snapshot(dir.path());
  for (const FileCheck& check : row.files) {
    SCOPED_TRACE("file " + check.name);
    const auto it = after.find(check.name);
    switch (check.kind) {
      case FileCheck::Kind::Absent:
        EXPECT_EQ(it, after.end()) << "it was left behind";
        break;
      case FileCheck::Kind::Bytes:
        if (it == after.end()) {
          ADD_FAILURE() << "it is missing";
        } else {
          const std::string got = read_file(dir.file(check.name));
          if (got.size() + check.bytes.size() > 8192) {
            // Too long to print whole: where it goes wrong.
            const auto m = std::mismatch(got.begin(), got.end(), check.bytes.begin(), check.bytes.end());
            EXPECT_TRUE(got == check.bytes) << got.size() << " bytes where " << check.bytes.size()
                                            << " were expected; the first difference at offset "
                                            << (m.first - got.begin());
          } else {
            EXPECT_EQ(got, check.bytes);
          }
        }
        break;
      case FileCheck::Kind::Size:
        if (it == after.end()) {
          ADD_FAILURE() << "it is missing";
        } else {
          EXPECT_EQ(it->second.size, check.size);
        }
        break;
    }
    if (it != after.end()) after.erase(it);
  }
  for (const auto& [name, entry] : before) {
    bool named = false;
    for (const FileCheck& check : row.files) named = named || check.name == name;
    if (named) continue;
    const auto it = after.find(name);
    if (it == after.end()) {
      ADD_FAILURE() << name << " was lost";
      continue;
    }
    EXPECT_TRUE(it->second == entry) << name << " was changed: size " << entry.size << " -> " << it->second.size
                                     << (it->second.mtime_ns != entry.mtime_ns ? ", written to" : "")
                                     << (it->second.content != entry.content ? ", other bytes" : "");
    after.erase(it);
  }
  for (const auto& [name, entry] : after) ADD_FAILURE() << name << " was left behind";
}

class FailurePathsE2E : public ::testing::TestWithParam<Row> {};

TEST_P(FailurePathsE2E, EndsWithItsMessageAndLosesNoFile) {
  const Row& row = GetParam();
  for (const std::string& p : row.needs) {
    if (!fs::exists(p)) GTEST_SKIP() << p << " is missing";
  }
  if (row.reads_gigabytes && std::getenv("PELVARO_E2E_WRAPPER") != nullptr) {
    GTEST_SKIP() << "gigabytes read under a checker would take minutes";
  }

  TempDir dir;
  const Tree tree(dir);
  row.setup(tree);

  std::vector<std::string> argv = pelvaro_command();
  if (row.applica) argv.back() = PELVARO_APPLICA_BIN;
  if (!row.shell.empty()) argv.insert(argv.begin(), {"/bin/sh", "-c", row.shell});
  TempDir bin_dir;  // a copy of the program that an unprivileged user can run
  if (row.unprivileged && ::geteuid() == 0) {
    const std::string setpriv = setpriv_path();
    if (setpriv.empty()) GTEST_SKIP() << "setpriv is missing: cannot drop root";
    if (!world_reachable(dir.path())) GTEST_SKIP() << dir.path() << " cannot be reached by an unprivileged user";
    fs::permissions(dir.path(), fs::perms(0777));
    fs::permissions(bin_dir.path(), fs::perms(0755));
    const std::string copy = bin_dir.file("pelvaro");
    fs::copy_file(PELVARO_BIN, copy);
    fs::permissions(copy, fs::perms(0755));
    argv = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", copy};
  }
  argv.insert(argv.end(), row.args.begin(), row.args.end());

  const std::map<std::string, Entry> before = snapshot(dir.path());
  const Outcome out =
      row.terminal == Terminal::None ? run_without_terminal(row, tree, argv) : run_in_terminal(row, tree, argv);

  EXPECT_EQ(out.status, row.status) << out.shown;

  if (row.terminal == Terminal::None) {
    // Off a terminal the final screen is lines of text: each text of the
    // expected screen, top to bottom, parted where it stood apart on its row.
    std::vector<Line> by_place = row.screen;
    std::stable_sort(by_place.begin(), by_place.end(),
                     [](const Line& a, const Line& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    std::vector<std::string> pieces;
    for (const Line& l : by_place) {
      for (const std::string& piece : texts_apart(l.text)) pieces.push_back(piece);
    }
    size_t at = 0;
    for (const std::string& piece : pieces) {
      while (at < out.rows.size() && out.rows[at] != piece) ++at;
      EXPECT_LT(at, out.rows.size()) << "'" << piece << "' not among the lines, in order\n" << out.shown;
    }
    if (row.screen_only) {
      EXPECT_EQ(out.rows.size(), pieces.size()) << out.shown;
    }
    check_files(row, dir, before);
    return;
  }
  std::set<int> expected_rows;
  for (const Line& l : row.screen) {
    expected_rows.insert(l.row);
    const std::string shown = l.row < static_cast<int>(out.rows.size()) ? out.rows[static_cast<size_t>(l.row)] : "";
    EXPECT_EQ(shown, std::string(static_cast<size_t>(l.col), ' ') + l.text) << "row " << l.row << "\n" << out.shown;
  }
  if (row.screen_only) {
    for (size_t r = 0; r < out.rows.size(); ++r) {
      if (expected_rows.count(static_cast<int>(r)) == 0) {
        EXPECT_EQ(out.rows[r], "") << "row " << r << "\n" << out.shown;
      }
    }
  }

  check_files(row, dir, before);
}

INSTANTIATE_TEST_SUITE_P(Table, FailurePathsE2E, ::testing::ValuesIn(failure_rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Applica, FailurePathsE2E, ::testing::ValuesIn(applica_rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(CodeFileSafety, FailurePathsE2E, ::testing::ValuesIn(code_file_safety_rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace pelvaro::e2e
