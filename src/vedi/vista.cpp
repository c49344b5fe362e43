/*
 * Runs the full-screen view: a loop that draws everything, waits for a key and lets it change the
 * state the next drawing starts from, chiefly the current offset, the first row shown, the row
 * width and the message. Jumps go through the records of the code file when there is one,
 * otherwise through searches of the files that a_passi steps while watching the keyboard; both
 * come back as a Salto. Offsets count from 0 inside and become positions from 1 for the code file
 * and the user. A new screen size must pass through impagina before the next drawing.
 */
#include "vedi/vista.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/lingua.h"
#include "vedi/posizione.h"

namespace pelvaro {
namespace {

// Text-mode attributes: the low four bits are the text colour, the bits above them the background,
// so 0x70 is black on light grey and 0x4F white on red.
constexpr std::uint8_t kAttrNormale = 0x07;
constexpr std::uint8_t kAttrTitolo = 0x03;     // cyan: names and offsets
constexpr std::uint8_t kAttrSpento = 0x08;     // dark grey: markers, missing bytes
constexpr std::uint8_t kAttrDiverso = 0x0C;    // light red: a differing byte
constexpr std::uint8_t kAttrCursore = 0x70;    // the current byte
constexpr std::uint8_t kAttrCorrente = 0x4F;   // the current byte, where it differs
constexpr std::uint8_t kAttrStato = 0x70;      // the status lines
constexpr std::uint8_t kAttrErrore = 0x0C;

// Must stay in descending order: impagina takes the first width its test admits, and the 'w' key
// the first one below the current width.
constexpr int kLarghezze[] = {16, 8, 4};
// Size of the row buffers in disegna_vista, which reads larghezza_ bytes into each. No entry of
// kLarghezze may exceed it.
constexpr std::size_t kMassimoRiga = 64;        // bytes a row can hold, and more
// Least time between two looks at the keyboard during a search or a count, on the clock of
// console_.now(). It is a tenth of the interval between progress drawings, so that Esc is noticed
// sooner than the figures change.
constexpr double kIntervalloTasti = 0.01;
constexpr double kIntervalloProgresso = 0.1;

constexpr std::string_view kSuggerimento = da_tradurre("n/p differenza  g vai  l elenco  ? aiuto  q esci");

char cifra_hex(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

std::string hex2(std::uint8_t b) { return {cifra_hex(b >> 4), cifra_hex(b)}; }

// Fills from the right over zeros: 0x4D1 in 8 digits gives 000004D1. Digits beyond `cifre` would
// be dropped, which is why the constructor sizes cifre_offset_ from the last offset.
std::string hex_fisso(std::uint64_t n, int cifre) {
  std::string out(static_cast<std::size_t>(cifre), '0');
  for (int i = cifre - 1; i >= 0 && n != 0; --i, n >>= 4) out[static_cast<std::size_t>(i)] = cifra_hex(n & 15);
  return out;
}

// "41 (65)": a byte in hexadecimal and decimal.
std::string byte_testo(std::uint8_t b) { return hex2(b) + " (" + std::to_string(b) + ")"; }

}  // namespace

Vista::Vista(Console& console, const Coppia& coppia, FileCodice* codice, std::size_t blocco)
    : console_(console), schermo_(console.screen()), coppia_(coppia), codice_(codice), blocco_(blocco) {
  std::uint64_t ultimo = coppia.massima() > 0 ? coppia.massima() - 1 : 0;
  // Hexadecimal digits of the last offset, one more for each shift by four bits that leaves
  // something. A last offset of 0x13FFFFFFF takes 9; smaller files keep at least 8 so that the
  // column does not look cramped.
  cifre_offset_ = 1;
  while (ultimo >>= 4) ++cifre_offset_;
  cifre_offset_ = std::max(cifre_offset_, 8);
  if (codice_ != nullptr) {
    // With a code the total is known from the start; without one it stays unknown until conta has
    // read both files.
    totale_ = codice_->record();
    numera_record();
  }
  // Zero stands for no width chosen yet and makes impagina pick one. The 'w' key uses the same
  // value to start over.
  larghezza_ = 0;
  impagina();
}

// Gives numero_ the number of the record at the current position. It ends up empty when no record
// stands there or when the code file cannot number its records, and the status then leaves the
// number out.
void Vista::numera_record() {
  // The code file itself numbers its records.
  numero_.reset();
  if (const auto r = codice_->a(pos_ + 1)) numero_ = codice_->numero(*r);
}

bool Vista::affiancati() const { return cifre_offset_ + 6 + 8 * larghezza_ <= schermo_.cols(); }

// Recomputes all that depends on the screen size or the row width, then calls segui, since the
// page may have shrunk away from the current byte. Call it after a change to either.
void Vista::impagina() {
  piccolo_ = schermo_.rows() < kRigheMinime || schermo_.cols() < kColonneMinime;
  pagina_aiuto_ = 0;  // the help's pages change with the size
  const auto entra = [&](int b) { return cifre_offset_ + 3 + 4 * b <= schermo_.cols(); };
  // A width that still passes the test is kept, so a choice made with 'w' survives a resize. If
  // none passes, 4 remains.
  if (larghezza_ == 0 || !entra(larghezza_)) {
    larghezza_ = 4;
    for (int b : kLarghezze) {
      if (entra(b)) {
        larghezza_ = b;
        break;
      }
    }
  }
  // Below 80 columns the position and what stands there take a row each.
  stretto_ = schermo_.cols() < 80;
  // What is left after two rows of names, the status rows and the message row. One above the
  // other, the files take two screen rows per data row: 25 rows by 80 columns leave 20, so 10 data
  // rows.
  const int corpo = std::max(schermo_.rows() - (stretto_ ? 6 : 5), 1);
  righe_dati_ = affiancati() ? corpo : std::max(corpo / 2, 1);
  segui();
}

// Keeps the row of the current byte on the page. prima_riga_ changes its place only when that row
// is outside, so small moves do not scroll the screen.
void Vista::segui() {
  const std::uint64_t b = static_cast<std::uint64_t>(larghezza_);
  const std::uint64_t pagina = b * static_cast<std::uint64_t>(righe_dati_);
  const std::uint64_t riga = pos_ / b * b;
  // After a change of width the old first row may not be a multiple of the new one: 0x18 becomes
  // 0x10 with 16 bytes per row.
  prima_riga_ = prima_riga_ / b * b;
  if (riga < prima_riga_ || riga >= prima_riga_ + pagina) {
    // A jump shows some bytes before the position too.
    const std::uint64_t sopra = static_cast<std::uint64_t>(righe_dati_ / 3) * b;
    // With 16 bytes and 10 rows, a jump to 0x1000 leaves three rows above it and starts the page
    // at 0xFD0. Near the start of the files the page begins at 0, as the subtraction would wrap.
    prima_riga_ = riga > sopra ? riga - sopra : 0;
  }
}

// Returns how many bytes were read, which may be fewer than n; callers treat the rest as missing
// in that file. A failure is put in messaggio_ and does not stop the drawing.
std::size_t Vista::leggi(int quale, std::uint64_t offset, std::uint8_t* dest, std::size_t n) {
  const ReadResult r = coppia_.file(quale).read_at(offset, dest, n);
  if (r.error) messaggio(motivo_lettura(quale, r.error), true);
  return r.count;
}

// Past the end of the shorter file each offset up to the end of the longer one counts as
// different, without reading. A byte that cannot be read gives false, with the reason left in
// messaggio_.
bool Vista::diversi(std::uint64_t offset) {
  if (offset >= coppia_.comune()) return offset < coppia_.massima();
  std::uint8_t a = 0, b = 0;
  if (leggi(1, offset, &a, 1) != 1 || leggi(2, offset, &b, 1) != 1) return false;
  return a != b;
}

void Vista::messaggio(const std::string& testo, bool errore) {
  messaggio_ = testo;
  messaggio_errore_ = errore;
}

// CP437 text naming the file, for leggi as well as for searches and counts that stop on an error.
std::string Vista::motivo_lettura(int quale, const Errore& e) const {
  return coppia_.nome(quale) + tr(": lettura non riuscita: ") + motivo_errore(e);
}

// ---------------------------------------------------------------- searches

template <typename Lavoro>
bool Vista::a_passi(Lavoro& lavoro, const std::string& cosa, const std::string& fermata) {
  // Steps a Ricerca or a Conteggio to its end, looking at the keyboard in between. True means that
  // it ended, also by an error, so the caller must check stato(); false means that the user
  // stopped it or the input ended, and the message is already set.
  const double inizio = console_.now();
  double ultimo_controllo = inizio;
  // Negative means nothing shown yet, so the first figure appears as soon as kAttesaProgresso has
  // passed. Shorter searches end without drawing any progress.
  double ultimo_progresso = -1;
  const auto mostra = [&] {
    const int pct = static_cast<int>(lavoro.frazione() * 100);
    messaggio(cosa + tr(": posizione ") + con_punti(lavoro.raggiunto() + 1) + " (" + std::to_string(pct) +
              "%)  Esc interrompe");
    disegna();
    console_.refresh();
  };
  while (lavoro.passo() == StatoRicerca::in_corso) {
    const double adesso = console_.now();
    // Limits the calls to kbhit when steps are quick; then all waiting keys are taken, and those
    // with no meaning here are dropped instead of acting after the search.
    if (adesso - ultimo_controllo >= kIntervalloTasti) {
      ultimo_controllo = adesso;
      while (console_.kbhit()) {
        const int k = console_.getch();
        if (k == kEsc || k == kEndOfInput) {
          // The end of input is remembered because the keyboard is read here, far from the main
          // loop; esegui checks the flag and leaves.
          if (k == kEndOfInput) fine_input_ = true;
          messaggio(fermata + tr(" a posizione ") + con_punti(lavoro.raggiunto() + 1));
          return false;
        }
        if (k == kNuovaGrandezza) {
          impagina();
          mostra();  // the new size is drawn at once, not at the next figure
        } else if (k == 0) {
          console_.getch();  // an extended key's scan code: not for a search
        }
      }
    }
    if (adesso - inizio >= kAttesaProgresso &&
        (ultimo_progresso < 0 || adesso - ultimo_progresso >= kIntervalloProgresso)) {
      ultimo_progresso = adesso;
      mostra();
    }
  }
  return true;
}

Vista::Salto Vista::cerca(Ricerca r) {
  const bool finita =
      a_passi(r, r.verso() == Verso::avanti ? tr("Ricerca in avanti") : tr("Ricerca all'indietro"), tr("Ricerca interrotta"));
  // a_passi has already said where the search stopped, so the message must not be replaced.
  if (!finita) return {Salto::Tipo::interrotto, 0};
  switch (r.stato()) {
    case StatoRicerca::trovata: return {Salto::Tipo::trovato, r.trovata()};
    case StatoRicerca::errore:
      messaggio(motivo_lettura(r.file_errore(), r.errore()), true);
      return {Salto::Tipo::errore, 0};
    default: return {Salto::Tipo::nessuno, 0};
  }
}

Vista::Salto Vista::nel_codice(const std::optional<RecordTrovato>& r) {
  // Comes before the test for an empty result: a lookup that failed while reading also finds no
  // record, and would otherwise be reported as the end of the code.
  if (!codice_->guasto().empty()) {
    messaggio(codice_->nome() + ": " + codice_->guasto(), true);
    return {Salto::Tipo::errore, 0};
  }
  if (!r) return {Salto::Tipo::nessuno, 0};
  // Records count positions from 1, the view counts offsets from 0.
  return {Salto::Tipo::trovato, r->correzione.posizione - 1};
}

Vista::Salto Vista::avanti(std::uint64_t da) {
  // da + 1 is the position of the offset da, and dopo looks strictly above it, so the current
  // record is not found again. indietro relies on prima_di in the same way.
  if (codice_ != nullptr) return nel_codice(codice_->dopo(da + 1));
  return cerca(successiva(pool_, coppia_, da, blocco_));
}

Vista::Salto Vista::indietro(std::uint64_t da) {
  if (codice_ != nullptr) return nel_codice(codice_->prima_di(da + 1));
  return cerca(precedente(pool_, coppia_, da, blocco_));
}

Vista::Salto Vista::estremo(bool primo) {
  // Positions start at 1, so the first record above 0 is the first of all; the maximum serves as
  // the bound above the last.
  if (codice_ != nullptr) return nel_codice(primo ? codice_->dopo(0) : codice_->prima_di(UINT64_MAX));
  return cerca(primo ? prima(pool_, coppia_, blocco_) : ultima(pool_, coppia_, blocco_));
}

// Applies a jump: only a found one moves the view and replaces numero_. For an error or an
// interruption it does nothing, since nel_codice, cerca or a_passi has left the message to show.
void Vista::vai(const Salto& salto, std::optional<std::uint64_t> numero) {
  if (salto.tipo == Salto::Tipo::nessuno) {
    messaggio(codice_ != nullptr ? tr("Nessun altro record nel codice") : tr("Nessun'altra differenza"));
  }
  if (salto.tipo != Salto::Tipo::trovato) return;
  pos_ = salto.offset;
  numero_ = numero;
  messaggio({});
  segui();
}

// With a code the answer is the number of records, already known. Without one both files are read
// through, and an interrupted or failed count leaves the earlier total and number untouched.
void Vista::conta() {
  if (codice_ != nullptr) {
    messaggio(tr("Il codice ha ") + con_punti(codice_->record()) + tr(" record"));
    return;
  }
  // pos_ is handed over so that one pass gives both the total and the differences before the
  // current byte.
  Conteggio c(pool_, coppia_, pos_, blocco_);
  if (!a_passi(c, tr("Conteggio"), tr("Conteggio interrotto"))) return;
  if (c.stato() == StatoRicerca::errore) {
    messaggio(motivo_lettura(c.file_errore(), c.errore()), true);
    return;
  }
  totale_ = c.totale();
  // Dropped before the test below, because a byte that is equal in both files has no number.
  numero_.reset();
  if (diversi(pos_)) numero_ = c.prima_di() + 1;
  messaggio(c.totale() == 0 ? std::string(tr("I file sono uguali")) : con_punti(c.totale()) + tr(" differenze in tutto"));
}

// A small input loop of its own: each turn redraws the screen with the text typed so far on the
// message row. Esc leaves the position as it was; Enter with a bad position closes the prompt and
// shows the reason.
void Vista::chiedi_posizione() {
  std::string testo;
  // Three ways to one byte: its position, its offset as the rows give it,
  // its position in the code's digits. Where the examples would leave no
  // room for what is typed, the two kinds of number alone.
  const std::string esempi = tr("Vai a (pos. 1234, offset 0x4D1, -jU): ");
  const std::string breve = tr("Vai a (pos., 0x offset): ");
  constexpr std::size_t kDigitabili = 24;
  for (;;) {
    // Compares the screen width with the longer prompt plus the 24 characters that can be typed,
    // so the choice does not change while typing.
    const bool c_e_posto = static_cast<std::size_t>(schermo_.cols()) > esempi.size() + kDigitabili;
    messaggio((c_e_posto ? esempi : breve) + testo + "_");
    disegna();
    bool esteso = false;
    const int k = leggi_tasto(esteso);
    if (k == kEndOfInput) {
      fine_input_ = true;
      return;
    }
    if (k == kNuovaGrandezza) {
      impagina();
      continue;
    }
    if (esteso) continue;
    if (k == kEsc) {
      messaggio({});
      return;
    }
    if (k == kTastoIndietro) {
      if (!testo.empty()) testo.pop_back();
    } else if (k == kEnter) {
      // The limit is the size of the longer file, so the bytes only one file has can be reached
      // too.
      const PosizioneLetta letta = leggi_posizione(testo, coppia_.massima());
      if (!letta.posizione) {
        messaggio(letta.errore, true);
        return;
      }
      // Cannot wrap: leggi_posizione returns positions from 1 on.
      pos_ = *letta.posizione - 1;
      numero_.reset();
      messaggio({});
      segui();
      // Only printable ASCII is taken; whether it makes a position is decided on Enter.
      return;
    } else if (k >= 0x20 && k < 0x7F && testo.size() < kDigitabili) {
      testo += static_cast<char>(k);
    }
  }
}

// ---------------------------------------------------------------- keys

int Vista::leggi_tasto(bool& esteso) {
  // Extended keys arrive as a 0 followed by a scan code. The flag keeps the two sets of values
  // apart, since a scan code can equal the code of an ordinary character.
  esteso = false;
  const int k = console_.getch();
  if (k != 0) return k;
  esteso = true;
  return console_.getch();
}

// Acts on a key in the main view and returns false when the viewer should end. Movement keys come
// in the extended branch, which returns early; commands come in the switch below it.
bool Vista::tasto_vista(int k, bool esteso) {
  const std::uint64_t b = static_cast<std::uint64_t>(larghezza_);
  const std::uint64_t pagina = b * static_cast<std::uint64_t>(righe_dati_);
  const std::uint64_t ultimo = coppia_.massima() > 0 ? coppia_.massima() - 1 : 0;
  // Kept to tell whether the key moved: a key that changes nothing, such as Home at offset 0,
  // leaves the number and the message in place.
  const std::uint64_t prima = pos_;
  if (esteso) {
    switch (k) {
      case kScanSinistra: if (pos_ > 0) --pos_; break;
      case kScanDestra: if (pos_ < ultimo) ++pos_; break;
      case kScanSu: if (pos_ >= b) pos_ -= b; break;
      // Stays put when the byte below would lie past the end, even if a shorter last row follows.
      case kScanGiu: if (pos_ + b <= ultimo) pos_ += b; break;
      case kScanPagSu:
        // The position and the first row move by the same page, so the cursor keeps its place on
        // the screen; at the ends of the file segui puts right what no longer matches.
        pos_ = pos_ >= pagina ? pos_ - pagina : 0;
        prima_riga_ = prima_riga_ >= pagina ? prima_riga_ - pagina : 0;
        break;
      case kScanPagGiu:
        pos_ = std::min(pos_ + pagina, ultimo);
        if (prima_riga_ + pagina <= ultimo) prima_riga_ += pagina;
        break;
      case kScanInizio: pos_ = 0; break;
      case kScanFine: pos_ = ultimo; break;
      case kScanF1: schermata_ = Schermata::aiuto; break;
      default: break;
    }
    if (pos_ != prima) {
      numero_.reset();
      messaggio({});
      if (codice_ != nullptr) numera_record();
    }
    segui();
    return true;
  }
  switch (k) {
    case 'q':
    case 'Q':
    case kEsc: return false;
    case 'n': {
      const Salto s = avanti(pos_);
      std::optional<std::uint64_t> n;
      // The neighbour of a numbered difference has the next number, so a number once known is
      // carried along without counting again. With none known, none is made up.
      if (numero_) n = *numero_ + 1;
      vai(s, n);
      break;
    }
    case 'p': {
      const Salto s = indietro(pos_);
      std::optional<std::uint64_t> n;
      // Number 1 has nothing before it, so no number 0 is ever produced.
      if (numero_ && *numero_ > 1) n = *numero_ - 1;
      vai(s, n);
      break;
    }
    case '<': vai(estremo(true), std::optional<std::uint64_t>(1)); break;
    // The last difference has the total as its number, or none while the total is unknown.
    case '>': vai(estremo(false), totale_); break;
    case 'g': chiedi_posizione(); break;
    case 'c': conta(); break;
    case 'w': {
      const int vecchia = larghezza_;
      for (int b2 : kLarghezze) {
        if (b2 < vecchia && cifre_offset_ + 3 + 4 * b2 <= schermo_.cols()) {
          larghezza_ = b2;
          break;
        }
      }
      // No narrower width was found, so the round starts again: where 16 passes the test, the key
      // goes 16, 8, 4, 16.
      if (larghezza_ == vecchia) larghezza_ = 0;  // back to the widest that fits
      impagina();
      break;
    }
    case 'l': elenco_apri(); break;
    case '?': schermata_ = Schermata::aiuto; break;
    default: break;
  }
  // The code file's own numbering replaces the one worked out by adding or subtracting 1, which
  // also covers a position typed after 'g'.
  if (codice_ != nullptr) numera_record();
  return true;
}

// Handles a key while the list is shown. It returns true in each case: Esc and 'q' go back to the
// view and do not end the program.
bool Vista::tasto_elenco(int k, bool esteso) {
  if (esteso) {
    switch (k) {
      case kScanGiu: elenco_giu(); break;
      case kScanSu: elenco_su(); break;
      case kScanPagGiu:
        // A page is that many single steps, each of which may need a search.
        for (std::size_t i = 0; i < righe_elenco() && !fine_input_; ++i) {
          const std::size_t prima = scelta_;
          const std::uint64_t testa = voci_.empty() ? 0 : voci_.front();
          elenco_giu();
          // A step shows either in the chosen row or, when a full list scrolls, in its first
          // entry. If both are unchanged, the end was reached or the search failed or was stopped,
          // and repeating it would be useless.
          if (scelta_ == prima && (voci_.empty() || voci_.front() == testa)) break;
        }
        break;
      case kScanPagSu:
        for (std::size_t i = 0; i < righe_elenco() && !fine_input_; ++i) {
          const std::size_t prima = scelta_;
          const std::uint64_t testa = voci_.empty() ? 0 : voci_.front();
          elenco_su();
          if (scelta_ == prima && (voci_.empty() || voci_.front() == testa)) break;
        }
        break;
      case kScanF1: schermata_ = Schermata::aiuto; break;
      default: break;
    }
    return true;
  }
  switch (k) {
    case kEnter:
      if (!voci_.empty()) {
        // scelta_ indexes voci_, so this relies on the list not being empty.
        pos_ = voci_[scelta_];
        numero_.reset();
        if (codice_ != nullptr) numera_record();
        segui();
      }
      schermata_ = Schermata::vista;
      messaggio({});
      break;
    case kEsc:
    case 'l':
    case 'q':
      schermata_ = Schermata::vista;
      messaggio({});
      break;
    case '?': schermata_ = Schermata::aiuto; break;
    default: break;
  }
  return true;
}

// ---------------------------------------------------------------- the list

std::size_t Vista::righe_elenco() const {
  // Rows 3 to the one before the last: below the names and the heading.
  return static_cast<std::size_t>(std::max(schermo_.rows() - 4, 1));
}

// Fills one screen of entries and no more; elenco_giu and elenco_su look for further ones when the
// user gets there. An interrupted search leaves the entries found so far.
void Vista::elenco_apri() {
  voci_.clear();
  scelta_ = 0;
  schermata_ = Schermata::elenco;
  messaggio({});
  const std::size_t righe = righe_elenco();
  // From the current position on: the byte it stands on first.
  const bool qui = codice_ != nullptr ? codice_->a(pos_ + 1).has_value() : diversi(pos_);
  Salto s = qui ? Salto{Salto::Tipo::trovato, pos_} : avanti(pos_);
  while (s.tipo == Salto::Tipo::trovato) {
    voci_.push_back(s.offset);
    if (voci_.size() >= righe) break;
    s = avanti(s.offset);
  }
  // Only for a search that ran to its end: after an error or Esc the message already there says
  // more.
  if (voci_.empty() && s.tipo == Salto::Tipo::nessuno) messaggio(tr("Nessuna differenza da qui in poi"));
}

// Inside the list only the choice moves. On the last entry the next difference is looked for,
// appended and chosen, and the first entry is dropped if the screen is full, so voci_ does not
// grow with the files.
void Vista::elenco_giu() {
  if (scelta_ + 1 < voci_.size()) {
    ++scelta_;
    return;
  }
  if (voci_.empty()) return;
  const Salto s = avanti(voci_.back());
  if (s.tipo != Salto::Tipo::trovato) {
    if (s.tipo == Salto::Tipo::nessuno) messaggio(tr("Fine dell'elenco"));
    return;
  }
  const std::size_t righe = righe_elenco();
  voci_.push_back(s.offset);
  if (voci_.size() > righe) voci_.erase(voci_.begin());
  scelta_ = voci_.size() - 1;
}

// The mirror of elenco_giu: entries dropped from the front are found again by searching backwards
// from the first one kept.
void Vista::elenco_su() {
  if (scelta_ > 0) {
    --scelta_;
    return;
  }
  if (voci_.empty()) return;
  const Salto s = indietro(voci_.front());
  if (s.tipo != Salto::Tipo::trovato) {
    if (s.tipo == Salto::Tipo::nessuno) messaggio(tr("Inizio dell'elenco"));
    return;
  }
  const std::size_t righe = righe_elenco();
  voci_.insert(voci_.begin(), s.offset);
  if (voci_.size() > righe) voci_.pop_back();
  scelta_ = 0;
}

std::string Vista::riga_elenco(std::uint64_t offset) {
  const std::uint64_t p = offset + 1;
  // Under 80 columns: the bytes in hexadecimal only, narrower fields.
  const std::size_t campo = stretto_ ? 15 : 17, campo_hex = stretto_ ? 12 : 14;
  std::string riga = con_punti(p);
  // Aligned to the right: 4.301 gets 12 blanks in a field of 17. A number wider than the field is
  // kept whole.
  riga.insert(0, riga.size() < campo ? campo - riga.size() : 0, ' ');
  std::string hex = esadecimale(offset);
  hex.resize(std::max(hex.size(), campo_hex), ' ');
  riga += (stretto_ ? " " : "  ") + hex;
  // The bytes past the shorter file's end have no pair to compare, so the row gives the length of
  // the whole region and the file that has it.
  if (offset >= coppia_.comune()) {
    const int quale = coppia_.grandezza(1) > coppia_.grandezza(2) ? 1 : 2;
    return riga + (quale == 1 ? tr("solo nel primo") : tr("solo nel secondo")) + tr(" file, ") +
           con_punti(coppia_.massima() - coppia_.comune()) + tr(" byte");
  }
  std::uint8_t a = 0, b = 0;
  leggi(1, offset, &a, 1);
  leggi(2, offset, &b, 1);
  riga += stretto_ ? hex2(a) + " " + hex2(b) : "1: " + byte_testo(a) + "  2: " + byte_testo(b);
  if (codice_ != nullptr) {
    if (const auto r = codice_->a(p)) riga += tr("  codice: ") + hex2(r->correzione.valore);
  }
  return riga;
}

// ---------------------------------------------------------------- drawing

void Vista::riga_file(int riga, int colonna, std::uint64_t inizio, const std::uint8_t* dati,
                      const std::uint8_t* altri, std::size_t presenti, std::size_t presenti_altri) {
  // Draws one row of one file, hexadecimal first and then characters. `altri` is the same row of
  // the other file and serves only to choose the colours; its bytes count only up to
  // presenti_altri.
  const int b = larghezza_;
  for (int i = 0; i < b; ++i) {
    const std::uint64_t o = inizio + static_cast<std::uint64_t>(i);
    const auto idx = static_cast<std::size_t>(i);
    const int x = colonna + 3 * i;
    const int xc = colonna + 3 * b + 1 + i;
    if (o >= coppia_.massima()) {
      break;  // past both files: nothing to show
    }
    const bool c = o == pos_;
    if (idx >= presenti) {
      // Missing in this file: the other one goes on.
      const std::uint8_t a = c ? kAttrCorrente : kAttrSpento;
      schermo_.write(riga, x, "--", a);
      schermo_.put(riga, xc, ' ', a);
      continue;
    }
    // A byte the other file does not have counts as different. The length test comes first, so
    // bytes that were not read are not compared.
    const bool d = idx >= presenti_altri || dati[idx] != altri[idx];
    const std::uint8_t a = c ? (d ? kAttrCorrente : kAttrCursore) : (d ? kAttrDiverso : kAttrNormale);
    schermo_.write(riga, x, hex2(dati[idx]), a);
    schermo_.put(riga, xc, dati[idx], a);
  }
}

void Vista::disegna_vista() {
  const int b = larghezza_;
  const bool lato = affiancati();
  // Both rows are read before either is drawn, because each needs the other for its colours.
  std::array<std::uint8_t, kMassimoRiga> uno{}, due{};
  for (int r = 0; r < righe_dati_; ++r) {
    const std::uint64_t inizio = prima_riga_ + static_cast<std::uint64_t>(r) * static_cast<std::uint64_t>(b);
    if (inizio >= coppia_.massima()) break;
    const std::size_t n1 = leggi(1, inizio, uno.data(), static_cast<std::size_t>(b));
    const std::size_t n2 = leggi(2, inizio, due.data(), static_cast<std::size_t>(b));
    // Rows 0 and 1 hold the names; one above the other, each data row takes two screen rows.
    const int riga = 2 + (lato ? r : 2 * r);
    schermo_.write(riga, 0, hex_fisso(inizio, cifre_offset_), kAttrTitolo);
    if (lato) {
      const int c1 = cifre_offset_ + 2;
      const int c2 = c1 + 4 * b + 4;
      riga_file(riga, c1, inizio, uno.data(), due.data(), n1, n2);
      schermo_.put(riga, c2 - 2, 0xB3, kAttrSpento);
      riga_file(riga, c2, inizio, due.data(), uno.data(), n2, n1);
    } else {
      const int c = cifre_offset_ + 3;
      schermo_.put(riga, cifre_offset_ + 1, '1', kAttrSpento);
      riga_file(riga, c, inizio, uno.data(), due.data(), n1, n2);
      schermo_.put(riga + 1, cifre_offset_ + 1, '2', kAttrSpento);
      riga_file(riga + 1, c, inizio, due.data(), uno.data(), n2, n1);
    }
  }
  if (coppia_.massima() == 0) schermo_.write(2, 0, tr("I due file sono vuoti"), kAttrNormale);
}

void Vista::disegna_elenco() {
  schermo_.write(2, 0, stretto_ ? tr("      posizione offset        1  2") : tr("        posizione  offset        byte"),
                 kAttrTitolo);
  for (std::size_t i = 0; i < voci_.size(); ++i) {
    const int riga = 3 + static_cast<int>(i);
    if (riga >= schermo_.rows() - 1) break;
    std::string t = riga_elenco(voci_[i]);
    const std::uint8_t a = i == scelta_ ? kAttrCursore : kAttrNormale;
    // Padded to the full width so that the highlight runs across the screen; a longer row is cut.
    if (i == scelta_) t.resize(static_cast<std::size_t>(schermo_.cols()), ' ');
    schermo_.write(riga, 0, t, a);
  }
}

// Builds all the lines of the help for the present width. Both disegna_aiuto and aiuto_seguito
// call it, so the page drawn and the test for a further page agree.
std::vector<std::string> Vista::righe_aiuto() const {
  // A key, then what it does from column kColonnaAiuto on.
  static constexpr std::size_t kColonnaAiuto = 16;
  static constexpr std::pair<std::string_view, std::string_view> kTasti[] = {
      {"n  p", da_tradurre("differenza successiva, precedente")},
      {"<  >", da_tradurre("prima, ultima differenza")},
      {"g", da_tradurre("vai a: posizione 1234, offset 0x4D1, -jU")},
      {da_tradurre("frecce"), da_tradurre("un byte, una riga")},
      {da_tradurre("PagSu PagGi\x97"), da_tradurre("una pagina")},
      {da_tradurre("Home  Fine"), da_tradurre("primo, ultimo byte")},
      {"w", da_tradurre("byte per riga (16, 8, 4)")},
      {"l", da_tradurre("elenco delle differenze")},
      {"c", da_tradurre("conta le differenze")},
      {"?  F1", da_tradurre("questo aiuto")},
      {"q  Esc", da_tradurre("esci (Esc ferma una ricerca)")},
  };
  const auto w = static_cast<std::size_t>(schermo_.cols());
  // Words that do not fit go on to the next line, from the same column.
  const auto a_capo = [&](std::vector<std::string>& out, std::string testa, std::string_view testo, std::size_t rientro) {
    std::string riga = std::move(testa);
    std::size_t i = 0;
    while (i < testo.size()) {
      std::size_t j = testo.find(' ', i);
      if (j == std::string_view::npos) j = testo.size();
      const std::string_view parola = testo.substr(i, j - i);
      // A line longer than the indent already holds a word. A word too wide for any line is
      // therefore put on one by itself instead of being moved down without end.
      if (riga.size() > rientro && riga.size() + 1 + parola.size() > w) {
        out.push_back(riga);
        riga.assign(rientro, ' ');
      } else if (riga.size() > rientro) {
        riga += ' ';
      }
      riga += parola;
      i = j + 1;
    }
    out.push_back(riga);
  };
  std::vector<std::string> out = {tr("Tasti di pelvaro-vedi"), ""};
  for (const auto& [tasto, cosa] : kTasti) {
    std::string testa = "  " + tr(tasto);
    // The text starts at column 16, or one blank after a key name too long for that, as a
    // translation may be.
    testa.resize(std::max(testa.size() + 1, kColonnaAiuto), ' ');
    a_capo(out, testa, tr(cosa), kColonnaAiuto);
  }
  out.emplace_back();
  a_capo(out, {}, tr("Posizioni in decimale da 1, come nel codice; offset in esadecimale da 0, come a sinistra."), 0);
  return out;
}

void Vista::disegna_aiuto() {
  const std::vector<std::string> righe = righe_aiuto();
  // Pages of all rows but the last, which says how to go on.
  const auto per_pagina = static_cast<std::size_t>(std::max(schermo_.rows() - 1, 1));
  // pagina_aiuto_ counts from 0 and is valid only for the present size, which is why impagina
  // resets it.
  const std::size_t inizio = pagina_aiuto_ * per_pagina;
  for (std::size_t i = inizio; i < righe.size() && i < inizio + per_pagina; ++i) {
    schermo_.write(static_cast<int>(i - inizio), 0, righe[i], i == 0 ? kAttrTitolo : kAttrNormale);
  }
  const bool altre = inizio + per_pagina < righe.size();
  schermo_.write(schermo_.rows() - 1, 0, altre ? tr("Un tasto: il seguito.") : tr("Un tasto torna alla vista."), kAttrSpento);
}

// Moves to the next page and returns true, or goes back to the first and returns false when the
// last was showing, so the help opens at its beginning next time.
bool Vista::aiuto_seguito() {
  const auto per_pagina = static_cast<std::size_t>(std::max(schermo_.rows() - 1, 1));
  if ((pagina_aiuto_ + 1) * per_pagina < righe_aiuto().size()) {
    ++pagina_aiuto_;
    return true;
  }
  pagina_aiuto_ = 0;
  return false;
}

void Vista::disegna_piccolo() {
  const std::string t = tr("Finestra troppo piccola: servono almeno ") + std::to_string(kColonneMinime) +
                        tr(" colonne e ") + std::to_string(kRigheMinime) + tr(" righe. q esce.");
  const int w = schermo_.cols();
  // Cuts the text every w characters, not at blanks, and stops at the last row, so that as much of
  // it as possible shows in a tiny window.
  for (std::size_t i = 0, riga = 0; i < t.size() && static_cast<int>(riga) < schermo_.rows();
       i += static_cast<std::size_t>(w), ++riga) {
    schermo_.write(static_cast<int>(riga), 0, t.substr(i, static_cast<std::size_t>(w)), kAttrErrore);
  }
}

void Vista::disegna_stato() {
  const int h = schermo_.rows();
  const int w = schermo_.cols();
  const std::string vuota(static_cast<std::size_t>(w), ' ');
  // Fills the status rows with blanks first, so that their background reaches the right edge
  // whatever the length of the text.
  for (int r = h - (stretto_ ? 4 : 3); r <= h - 2; ++r) schermo_.write(r, 0, vuota, kAttrStato);
  const std::uint64_t p = pos_ + 1;
  // The position as the code and `g` count it, from 1; the offset as the
  // rows show it, from 0: one hexadecimal number of each would be read as the other.
  const std::string posto = tr("Pos. ") + con_punti(p) + tr(" (base 62: -") + base62(p) + ")";
  const std::string scosto = tr("offset ") + hex_fisso(pos_, cifre_offset_);
  std::string s1;
  std::uint8_t a = 0, b = 0;
  // With two empty files pos_ is 0 but no byte stands there, so nothing is read.
  const bool ha1 = coppia_.massima() > 0 && leggi(1, pos_, &a, 1) == 1;
  const bool ha2 = coppia_.massima() > 0 && leggi(2, pos_, &b, 1) == 1;
  int col = schermo_.write(h - 2, 0, "1: ", kAttrStato);
  if (ha1) {
    col = schermo_.write(h - 2, col, byte_testo(a) + " ", kAttrStato);
    schermo_.put(h - 2, col++, a, kAttrStato);
  } else {
    col = schermo_.write(h - 2, col, "--", kAttrStato);
  }
  col = schermo_.write(h - 2, col, "   2: ", kAttrStato);
  if (ha2) {
    col = schermo_.write(h - 2, col, byte_testo(b) + " ", kAttrStato);
    schermo_.put(h - 2, col++, b, kAttrStato);
  } else {
    col = schermo_.write(h - 2, col, "--", kAttrStato);
  }
  if (coppia_.massima() == 0) {
    s1 += tr("nessun byte");
  } else if (pos_ >= coppia_.comune()) {
    s1 += coppia_.grandezza(1) > coppia_.grandezza(2) ? tr("solo nel primo file") : tr("solo nel secondo file");
    if (numero_ && totale_) s1 += tr(", differenza ") + con_punti(*numero_) + tr(" di ") + con_punti(*totale_);
  } else if (codice_ != nullptr) {
    // With a code the status counts records and not differing bytes: a record counts here even
    // where the two files are equal.
    if (codice_->a(p)) {
      s1 += numero_ ? tr("differenza ") + con_punti(*numero_) + tr(" di ") + con_punti(codice_->record())
                    : tr("record del codice (") + con_punti(codice_->record()) + tr(" in tutto)");
    } else {
      s1 += tr("nessun record qui (") + con_punti(codice_->record()) + tr(" nel codice)");
    }
  } else if (ha1 && ha2 && a != b) {
    // The number needs the total beside it; with only the total known the status gives that, and
    // before any count just the word.
    s1 += numero_ && totale_ ? tr("differenza ") + con_punti(*numero_) + tr(" di ") + con_punti(*totale_)
          : totale_          ? tr("differenza (") + con_punti(*totale_) + tr(" in tutto)")
                             : std::string(tr("differenza"));
  } else {
    s1 += tr("uguale");
    if (totale_) s1 += " (" + con_punti(*totale_) + tr(" differenze in tutto)");
  }
  if (stretto_) {
    schermo_.write(h - 4, 0, posto, kAttrStato);
    schermo_.write(h - 3, 0, scosto + "  " + s1, kAttrStato);
  } else {
    schermo_.write(h - 3, 0, posto + "  " + scosto + "  " + s1, kAttrStato);
  }

  // The last row: a message, or what the code says here, or the keys.
  std::string ultima = messaggio_;
  std::uint8_t attr = messaggio_errore_ ? kAttrErrore : kAttrNormale;
  // An ordinary message or an error hides what the code says here; the next move clears it and
  // this row returns.
  if (ultima.empty() && codice_ != nullptr) {
    if (const auto r = codice_->a(p)) {
      const std::uint8_t v = r->correzione.valore;
      // The record's value is compared with both files: equal in the second means already applied,
      // equal in the first means that the first still has it.
      ultima = tr("Codice: ") + byte_testo(v) + tr("  secondo: ") + (ha2 && b == v ? tr("applicato") : tr("non applicato")) +
               tr("  primo: ") + (!ha1 ? tr("manca") : a == v ? tr("coincide") : tr("diverso"));
    }
  }
  if (ultima.empty()) {
    ultima = tr(kSuggerimento);
    attr = kAttrSpento;
  }
  schermo_.write(h - 1, 0, ultima, attr);
}

// Redraws the whole screen from the state, so no caller has to know what changed. The small-window
// notice comes before the rest, as the other layouts assume the minimum size.
void Vista::disegna() {
  schermo_.clear();
  if (piccolo_) {
    disegna_piccolo();
    return;
  }
  if (schermata_ == Schermata::aiuto) {
    disegna_aiuto();
    return;
  }
  for (int i = 1; i <= 2; ++i) {
    // The size at the right edge, where a long name cannot push it off.
    const std::string grandezza = "  " + con_punti(coppia_.grandezza(i)) + tr(" byte");
    std::string nome = std::to_string(i) + ": " + coppia_.nome(i);
    // Room for the name after the size, at least 4 columns so that the cut below has something to
    // keep.
    const auto spazio = static_cast<std::size_t>(std::max(schermo_.cols() - static_cast<int>(grandezza.size()), 4));
    if (nome.size() > spazio) nome = nome.substr(0, spazio - 1) + "\xAF";  // a cut name ends in »
    schermo_.write(i - 1, 0, nome, kAttrTitolo);
    schermo_.write(i - 1, schermo_.cols() - static_cast<int>(grandezza.size()), grandezza, kAttrTitolo);
  }
  if (schermata_ == Schermata::elenco) {
    // Drawn before the last row: a read that fails while the entries are written leaves its reason
    // in messaggio_, which then shows at once.
    disegna_elenco();
    const int h = schermo_.rows();
    schermo_.write(h - 1, 0, messaggio_.empty() ? tr("frecce scorrono  Invio va  Esc torna") : messaggio_,
                   messaggio_errore_ ? kAttrErrore : kAttrSpento);
    return;
  }
  disegna_vista();
  disegna_stato();
}

// The main loop. It returns 0 both for a request to leave and for the end of input; trouble with
// the files shows as a message and does not end it.
int Vista::esegui() {
  for (;;) {
    disegna();
    bool esteso = false;
    const int k = leggi_tasto(esteso);
    if (k == kEndOfInput || fine_input_) return 0;
    // Handled before the small-window test, so that enlarging the window brings the view back.
    if (k == kNuovaGrandezza) {
      impagina();
      continue;
    }
    if (piccolo_) {
      // While the window is too small only the keys that leave are obeyed; others would act on
      // something the user cannot see.
      if (!esteso && (k == 'q' || k == 'Q' || k == kEsc)) return 0;
      continue;
    }
    if (schermata_ == Schermata::aiuto) {
      if (!aiuto_seguito()) schermata_ = Schermata::vista;
      continue;
    }
    const bool avanti = schermata_ == Schermata::elenco ? tasto_elenco(k, esteso) : tasto_vista(k, esteso);
    // fine_input_ may have been set during a search or at the prompt; leaving now avoids another
    // drawing and another wait for a key.
    if (!avanti || fine_input_) return 0;
  }
}

}  // namespace pelvaro
