#pragma once
// What a step of a run leaves behind: the run goes on, or it ends with this
// exit status.

namespace pelvaro {

class [[nodiscard]] Esito {
 public:
  static constexpr Esito prosegue() { return Esito(-1); }
  static constexpr Esito fine(int stato) { return Esito(stato); }

  constexpr bool continua() const { return stato_ < 0; }
  // The exit status; only meaningful when the run ends.
  constexpr int stato() const { return stato_; }
  bool operator==(const Esito&) const = default;

 private:
  constexpr explicit Esito(int stato) : stato_(stato) {}
  int stato_;
};

}  // namespace pelvaro
