#pragma once
// The exit statuses of the three programs, named once, and what a step of a
// run leaves behind: the run goes on, or it ends with one of them.

namespace pelvaro {

namespace stato_uscita {
// Without --esito: the run reached its end (pelvaro's final report, a code
// applied), or it ended early (a fault, a refusal, Esc, a stop answered "e").
inline constexpr int kFatto = 0;
inline constexpr int kPresto = 1;
// With --esito (or -q), and for a check of pelvaro-applica: as comparison
// tools say it. Inputs of different sizes differ: that needs no comparison.
inline constexpr int kUguali = 0;
inline constexpr int kDiversi = 1;
inline constexpr int kGuaio = 2;
// What trouble ends a run with where the statuses say equal and different.
constexpr int guaio(bool come_confronto) { return come_confronto ? kGuaio : kPresto; }
}  // namespace stato_uscita

class [[nodiscard]] Esito {
 public:
  static constexpr Esito prosegue() { return Esito(-1); }
  static constexpr Esito fine(int stato) { return Esito(stato); }
  static constexpr Esito fatto() { return Esito(stato_uscita::kFatto); }
  static constexpr Esito presto() { return Esito(stato_uscita::kPresto); }
  // An early end that answers all the same: the inputs differ (their sizes
  // do). Without the statuses of comparison tools it is any early end.
  static constexpr Esito presto_diversi() { return Esito(stato_uscita::kPresto, true); }

  constexpr bool continua() const { return stato_ < 0; }
  // The exit status; only meaningful when the run ends.
  constexpr int stato() const { return stato_; }
  // Whether the run, however it ended, found that the inputs differ.
  constexpr bool diversi() const { return diversi_; }
  bool operator==(const Esito&) const = default;

 private:
  constexpr explicit Esito(int stato, bool diversi = false) : stato_(stato), diversi_(diversi) {}
  int stato_;
  bool diversi_;
};

}  // namespace pelvaro
