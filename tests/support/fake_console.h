#pragma once
// A headless console: the screen model alone, scripted keys, a fake clock.

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace pelvaro::test {

class FakeConsole : public Console {
 public:
  ScreenModel& screen() override { return schermo; }

  // Keys waited for come from `tasti`; when it is empty, input has ended.
  int getch() override;

  // Keys typed during a comparison: true once `kbhit_falsi` polls have
  // answered no, while `digitati` holds a key (which getch then returns).
  bool kbhit() override;

  void refresh() override {
    ++aggiornamenti;
    if (al_ridisegno) al_ridisegno(schermo);
  }

  // Each reading moves the clock on by `scatto` seconds.
  double now() override { return orologio += scatto; }

  void early_end_line(std::string_view line) override { righe_fine.emplace_back(line); }

  void premi(const std::string& sequenza);

  // Called at each wait for a key, with the screen as the user sees it.
  std::function<void(const ScreenModel&)> all_attesa;
  // Called at each refresh, with the screen a terminal would then be drawn from.
  std::function<void(const ScreenModel&)> al_ridisegno;

  ScreenModel schermo;
  std::vector<std::string> righe_fine;  // the lines of early ends, in order
  std::deque<int> tasti;
  std::deque<int> digitati;
  int kbhit_falsi = 0;
  int attese = 0;  // getch calls
  int aggiornamenti = 0;
  double orologio = 1000.0;
  double scatto = 0.001;

 private:
  bool pronto_ = false;  // kbhit said yes: the next getch takes a typed key
};

// Row text of the model, cells from..to (inclusive) as bytes.
std::string testo(const ScreenModel& s, int riga, int da, int a);
// Row text from a column with trailing blanks left out.
std::string riga(const ScreenModel& s, int r, int da = 0);

}  // namespace pelvaro::test
