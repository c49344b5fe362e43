/*
 * Plays scripted keys to a program and reads rows of its screen model back as text. Both getch and
 * kbhit begin with arrivi, which moves keys whose position has been reached into in_coda. getch
 * then takes from in_coda, from digitati once kbhit has said yes, and last from tasti.
 */
#include "support/fake_console.h"

namespace pelvaro::test {

void FakeConsole::arrivi() {
  // With keys set at 10 and 20 and *posizione at 25, one call queues both, those of 10 first.
  while (posizione != nullptr && !alla_posizione.empty() && *posizione >= alla_posizione.begin()->first) {
    in_coda.insert(in_coda.end(), alla_posizione.begin()->second.begin(), alla_posizione.begin()->second.end());
    alla_posizione.erase(alla_posizione.begin());
  }
}

int FakeConsole::getch() {
  ++attese;
  if (const auto a = alla_attesa.find(attese); a != alla_attesa.end()) {
    in_coda.insert(in_coda.end(), a->second.begin(), a->second.end());
    alla_attesa.erase(a);
  }
  arrivi();
  // Runs before a key is chosen, so one it adds to in_coda can be returned by this same call.
  if (all_attesa) all_attesa(schermo);
  if (!in_coda.empty()) {
    const int k = in_coda.front();
    in_coda.pop_front();
    return k;
  }
  if (pronto_ && !digitati.empty()) {
    const int k = digitati.front();
    digitati.pop_front();
    pronto_ = k == 0;  // an extended key's second code is waiting too
    return k;
  }
  if (tasti.empty()) return kEndOfInput;
  const int k = tasti.front();
  tasti.pop_front();
  return k;
}

bool FakeConsole::kbhit() {
  arrivi();
  if (!in_coda.empty()) return true;
  if (digitati.empty()) return false;
  if (kbhit_falsi > 0) {
    --kbhit_falsi;
    return false;
  }
  pronto_ = true;
  return true;
}

void FakeConsole::premi(const std::string& sequenza) {
  // Without the cast, byte 0xE0 would become -32 where char is signed.
  for (char c : sequenza) tasti.push_back(static_cast<unsigned char>(c));
}

std::string testo(const ScreenModel& s, int riga, int da, int a) {
  std::string r;
  for (int c = da; c <= a; ++c) r += static_cast<char>(s.at(riga, c).glyph);
  return r;
}

std::string riga(const ScreenModel& s, int r, int da) {
  std::string t = testo(s, r, da, kColumns - 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace pelvaro::test
