#include "code/lettore_codice.h"

#include "code/blocco.h"
#include "code/cifra62.h"

namespace pelvaro {
namespace {

constexpr std::uint8_t kTrattino = '-';
constexpr std::size_t kCifrePosizione = 7;
// A slot is "-" at 0, the digits at 1..7, "-" at 8 and the value at 9..11.
constexpr std::size_t kInizioValore = 1 + kCifrePosizione + 1;  // 9

constexpr int cifra10(std::uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

}  // namespace

std::string descrizione(const Guasto& g, Traduttore tr) {
  switch (g.difetto) {
    case Difetto::InizioSlot: return tr("posto che non comincia con '-' o 0xFF");
    case Difetto::CifraPosizione: return tr("cifra non valida nella posizione");
    case Difetto::TrattinoValore: return tr("manca il '-' tra posizione e valore");
    case Difetto::CifraValore: return tr("cifra non valida nel valore");
    case Difetto::ValoreTroppoGrande: return tr("valore oltre 255");
    case Difetto::Riempitivo: return tr("riempitivo non valido (atteso 0xFF)");
    case Difetto::RecordDopoRiempitivo: return tr("record dopo un riempitivo nello stesso blocco");
    case Difetto::FineAMetaBlocco: return tr("byte di fine 0xFE a met\x85 blocco");
    case Difetto::FineSenzaBlocchi: return tr("byte di fine 0xFE prima di ogni blocco");
    case Difetto::DopoFine: return tr("dati dopo il byte di fine 0xFE");
    case Difetto::BloccoTroncato: return tr("il file finisce a met\x85 blocco");
    case Difetto::FileVuoto: return tr("il file \x8A vuoto");
    case Difetto::PosizioneZero: return tr("posizione 0 (le posizioni partono da 1)");
    case Difetto::PosizioneNonCrescente:
      return tr("posizione ") + std::to_string(g.posizione) + tr(" non successiva alla precedente ") +
             std::to_string(g.riferimento);
    case Difetto::PosizioneOltre:
      return tr("posizione ") + std::to_string(g.posizione) + tr(" oltre la fine del bersaglio (") +
             std::to_string(g.riferimento) + tr(" byte)");
  }
  return tr("difetto sconosciuto");
}

void LettoreCodice::alimenta(std::span<const std::uint8_t> pezzo, std::vector<Correzione>& uscita) {
  if (guasto_ || terminato_) return;
  const std::uint8_t* p = pezzo.data();
  const std::uint8_t* const fine = p + pezzo.size();
  while (p != fine) {
    // The quick path needs a slot boundary and twelve bytes left in this piece. Without the test
    // of fine_, a sound slot after the end byte would be accepted. When slot_intero returns false
    // it has changed no state, so byte can start again from the same p.
    if (nel_blocco_ % kByteSlot == 0 && static_cast<std::size_t>(fine - p) >= kByteSlot && !fine_ &&
        slot_intero(p, uscita)) {
      p += kByteSlot;
      offset_ += kByteSlot;
      continue;
    }
    // A byte at fault is not counted, so offset_ stays on it.
    if (!byte(*p, uscita)) return;
    ++p;
    ++offset_;
  }
}

bool LettoreCodice::slot_intero(const std::uint8_t* p, std::vector<Correzione>& uscita) {
  if (p[0] == kRiempitivo) {
    for (std::size_t i = 1; i < kByteSlot; ++i) {
      if (p[i] != kRiempitivo) return false;
    }
    riempitivo_nel_blocco_ = true;
    avanza(kByteSlot);
    return true;
  }
  if (p[0] != kTrattino || riempitivo_nel_blocco_ || p[kInizioValore - 1] != kTrattino) return false;
  std::uint64_t posizione = 0;
  for (std::size_t i = 1; i <= kCifrePosizione; ++i) {
    const int d = cifra62(p[i]);
    if (d < 0) return false;
    posizione = posizione * 62 + static_cast<std::uint64_t>(d);
  }
  const int c = cifra10(p[kInizioValore]), d = cifra10(p[kInizioValore + 1]), u = cifra10(p[kInizioValore + 2]);
  if (c < 0 || d < 0 || u < 0) return false;
  const int valore = c * 100 + d * 10 + u;
  // precedente_ starts at 0, so the first comparison also turns away position 0. Which of these
  // faults it is gets decided by byte, on the second pass over the slot.
  if (valore > 255 || posizione <= precedente_ || posizione > limite_) return false;
  precedente_ = posizione;
  uscita.push_back(Correzione{posizione, static_cast<std::uint8_t>(valore)});
  ++record_;
  avanza(kByteSlot);
  return true;
}

void LettoreCodice::avanza(std::size_t n) {
  nel_blocco_ += n;
  // Equality is enough: a step is one byte, or a whole slot from a slot boundary, and 360 is a
  // multiple of 12, so the count cannot jump over the end. Records are allowed again in the next
  // block, hence the reset of the filler flag.
  if (nel_blocco_ == kByteBlocco) {
    nel_blocco_ = 0;
    ++blocchi_;
    riempitivo_nel_blocco_ = false;
  }
}

void LettoreCodice::termina() {
  if (terminato_) return;
  terminato_ = true;
  if (guasto_) return;
  // A file that stops between blocks is accepted with or without the end byte, since reading that
  // byte leaves nel_blocco_ at 0.
  if (nel_blocco_ != 0) {
    guasta(Difetto::BloccoTroncato, offset_);
  } else if (offset_ == 0) {
    guasta(Difetto::FileVuoto, 0);
  }
}

bool LettoreCodice::guasta(Difetto difetto, std::uint64_t offset, std::uint64_t posizione,
                           std::uint64_t riferimento) {
  guasto_ = Guasto{difetto, offset, posizione, riferimento};
  // The constant false lets callers record a fault and stop in one return statement.
  return false;
}

bool LettoreCodice::inizio_slot(std::uint8_t b) {
  if (b == kTrattino) {
    if (riempitivo_nel_blocco_) return guasta(Difetto::RecordDopoRiempitivo, offset_);
    slot_ = Slot::Record;
    posizione_ = 0;
    valore_ = 0;
    return true;
  }
  if (b == kRiempitivo) {
    slot_ = Slot::Riempitivo;
    riempitivo_nel_blocco_ = true;
    return true;
  }
  if (b == kByteFine) {
    // byte has already taken an end byte that follows a complete block, so one that arrives here
    // is either inside a block or ahead of the first.
    return guasta(nel_blocco_ != 0 ? Difetto::FineAMetaBlocco : Difetto::FineSenzaBlocchi, offset_);
  }
  return guasta(Difetto::InizioSlot, offset_);
}

// The seventh digit is in: the position must come after the one before it
// and lie inside the target.
bool LettoreCodice::fine_posizione() {
  // offset_ still stands on the seventh digit, byte 7 of the slot, because alimenta counts a byte
  // only after it is accepted. Seven back is the opening "-".
  const std::uint64_t inizio = offset_ - kCifrePosizione;
  if (posizione_ == 0) return guasta(Difetto::PosizioneZero, inizio);
  if (posizione_ <= precedente_) {
    return guasta(Difetto::PosizioneNonCrescente, inizio, posizione_, precedente_);
  }
  if (posizione_ > limite_) return guasta(Difetto::PosizioneOltre, inizio, posizione_, limite_);
  precedente_ = posizione_;
  return true;
}

bool LettoreCodice::byte(std::uint8_t b, std::vector<Correzione>& uscita) {
  if (fine_) return guasta(Difetto::DopoFine, offset_);
  const std::size_t nello_slot = nel_blocco_ % kByteSlot;
  if (nello_slot == 0) {
    // Returns without avanza: the end byte belongs to no block, and counting it would make termina
    // report a truncated one.
    if (nel_blocco_ == 0 && b == kByteFine && blocchi_ > 0) {
      fine_ = true;
      return true;
    }
    if (!inizio_slot(b)) return false;
  } else if (slot_ == Slot::Riempitivo) {
    if (b != kRiempitivo) return guasta(Difetto::Riempitivo, offset_);
  } else if (nello_slot <= kCifrePosizione) {
    const int d = cifra62(b);
    if (d < 0) return guasta(Difetto::CifraPosizione, offset_);
    posizione_ = posizione_ * 62 + static_cast<std::uint64_t>(d);
    if (nello_slot == kCifrePosizione && !fine_posizione()) return false;
  } else if (nello_slot < kInizioValore) {
    if (b != kTrattino) return guasta(Difetto::TrattinoValore, offset_);
  } else {
    const int d = cifra10(b);
    if (d < 0) return guasta(Difetto::CifraValore, offset_);
    // Checked digit by digit, so the fault stands at the digit that makes it.
    const unsigned prefisso = valore_ * 10 + static_cast<unsigned>(d);
    // The highest prefix allowed after one, two and three digits. "300" fails at its 3, above 2;
    // "256" passes with 2 and 25 and fails at the 6; "199" passes with 1, 19 and 199.
    constexpr unsigned kMassimo[] = {2, 25, 255};
    if (prefisso > kMassimo[nello_slot - kInizioValore]) {
      return guasta(Difetto::ValoreTroppoGrande, offset_);
    }
    valore_ = prefisso;
    if (nello_slot == kByteSlot - 1) {
      // A record is handed out only with its last digit, so a slot with a faulty value adds
      // nothing to uscita.
      uscita.push_back(Correzione{posizione_, static_cast<std::uint8_t>(valore_)});
      ++record_;
    }
  }
  avanza(1);
  return true;
}

// Records decoded before a fault stay in correzioni, so callers must look at guasto before they
// treat the list as complete.
CodiceLetto leggi_codice(std::span<const std::uint8_t> dati, std::uint64_t limite) {
  LettoreCodice lettore(limite);
  CodiceLetto letto;
  lettore.alimenta(dati, letto.correzioni);
  lettore.termina();
  letto.guasto = lettore.guasto();
  return letto;
}

}  // namespace pelvaro
