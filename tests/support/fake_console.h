#pragma once
// A headless console: the screen model alone, scripted keys, a fake clock.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace pelvaro::test {

class FakeConsole : public Console {
 public:
  ScreenModel& screen() override { return schermo; }

  // Keys waited for come from `in_coda`, then from `tasti`; when both are
  // empty, input has ended.
  int getch() override;

  // True while `in_coda` holds a key. Else, keys typed during a comparison:
  // true once `kbhit_falsi` polls have answered no, while `digitati` holds
  // a key (which getch then returns).
  bool kbhit() override;

  void refresh() override {
    ++aggiornamenti;
    if (al_ridisegno) al_ridisegno(schermo);
  }

  // Each reading moves the clock on by `scatto` seconds.
  double now() override { return orologio += scatto; }

  void early_end_line(std::string_view line) override { righe_fine.emplace_back(line); }
  bool keys_can_come() override { return tasti_possibili; }

  void premi(const std::string& sequenza);

  // Called at each wait for a key, with the screen as the user sees it.
  std::function<void(const ScreenModel&)> all_attesa;
  // Called at each refresh, with the screen a terminal would then be drawn from.
  std::function<void(const ScreenModel&)> al_ridisegno;

  ScreenModel schermo;
  std::vector<std::string> righe_fine;  // the lines of early ends, in order
  // Keys typed and waiting, as in a terminal: seen by kbhit, taken by any
  // getch. More are typed when the n-th getch begins (`alla_attesa[n]`,
  // n from 1), and once `*posizione` has reached a position
  // (`alla_posizione`), looked at by each kbhit and getch.
  std::deque<int> in_coda;
  std::map<int, std::vector<int>> alla_attesa;
  std::map<std::int64_t, std::vector<int>> alla_posizione;
  const std::int64_t* posizione = nullptr;
  // Keys typed only when the program waits for one: never seen by kbhit.
  std::deque<int> tasti;
  std::deque<int> digitati;
  int kbhit_falsi = 0;
  bool tasti_possibili = true;  // false: no terminal to read keys from
  int attese = 0;  // getch calls
  int aggiornamenti = 0;
  double orologio = 1000.0;
  double scatto = 0.001;

 private:
  void arrivi();
  bool pronto_ = false;  // kbhit said yes: the next getch takes a typed key
};

// Row text of the model, cells from..to (inclusive) as bytes.
std::string testo(const ScreenModel& s, int riga, int da, int a);
// Row text from a column with trailing blanks left out.
std::string riga(const ScreenModel& s, int r, int da = 0);

}  // namespace pelvaro::test
