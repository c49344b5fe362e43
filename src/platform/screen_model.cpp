#include "platform/screen_model.h"

#include <algorithm>

#include "platform/name_glyphs.h"

namespace pelvaro {

void ScreenModel::clear() {
  for (auto& riga : celle_) riga.fill(Cella{});
  riga_ = 0;
  colonna_ = 0;
  ++versione_;
}

void ScreenModel::newline() {
  colonna_ = 0;
  if (riga_ + 1 < kRighe) {
    ++riga_;
    return;
  }
  // Scrolling keeps each cell's attribute with its glyph, as video memory does.
  std::move(celle_.begin() + 1, celle_.end(), celle_.begin());
  celle_[kRighe - 1].fill(Cella{});
}

void ScreenModel::console_write(std::string_view testo) {
  for (char c : testo) {
    if (c == '\n') {
      newline();
      continue;
    }
    Cella& cella = celle_[riga_][colonna_];
    cella.glifo = static_cast<std::uint8_t>(c);
    cella.carattere = 0;
    if (++colonna_ == kColonne) newline();
  }
  ++versione_;
}

void ScreenModel::console_write_name(std::string_view nome) {
  for (const NameGlyph& g : name_glyphs(nome)) {
    Cella& cella = celle_[riga_][colonna_];
    cella.glifo = g.glyph;
    cella.carattere = g.code_point;
    if (++colonna_ == kColonne) newline();
  }
  ++versione_;
}

}  // namespace pelvaro
