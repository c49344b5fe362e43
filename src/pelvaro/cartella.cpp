#include "pelvaro/cartella.h"

#include <algorithm>
#include <cerrno>

#include "code/blocco.h"
#include "code/scrittore_codice.h"
#include "pelvaro/avvio.h"
#include "pelvaro/confronto.h"
#include "pelvaro/fine.h"
#include "pelvaro/messaggi.h"
#include "pelvaro/progresso.h"
#include "platform/output_name.h"
#include "platform/lingua.h"
#include "engine/pair_reader.h"
#include "screen/celle.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kPrimaVuota = da_tradurre("Probabilmente la prima directory \x8A vuota.\n");
constexpr std::string_view kSecondaVuota = da_tradurre("Probabilmente la seconda directory \x8A vuota.\n");

std::string unisci(const std::string& cartella, const std::string& nome) {
  if (!cartella.empty() && cartella.back() == '/') return cartella + nome;
  return cartella + "/" + nome;
}

void percorsi(Esecuzione& es) {
  es.percorso1 = unisci(es.cartelle.cartella1, es.filedes1.nome);
  es.percorso2 = unisci(es.cartelle.cartella2, es.filedes1.nome);
}

constexpr std::string_view kGiaUsato = da_tradurre("era gi\x85 usato");
constexpr std::string_view kPortaAConfrontato = da_tradurre("porta a un file confrontato");
constexpr std::string_view kNomeConfrontato = da_tradurre("\x8A gi\x85 nelle directory");
constexpr std::string_view kTroppoLungo = da_tradurre("nome troppo lungo");
constexpr std::string_view kDiAltri = da_tradurre("\x8A un collegamento di un altro utente");
// Names are cut to this many bytes when the file system finds them too long,
// then shorter still, as far as this.
constexpr std::size_t kLunghezzaNome = 255;
constexpr std::size_t kLunghezzaMinima = 32;

// The n-th name an entry's code file may take: the usual one, then the whole
// entry name with ".ccc", then with "~n.ccc"; the part before the ending cut
// to fit `lunghezza` bytes, at the start of a character.
std::string candidato(const std::string& voce, int n, std::size_t lunghezza) {
  std::string testa = voce;
  std::string coda = ".ccc";
  if (n == 0) {
    // nome_file_codice(voce), as what comes before ".ccc" and that ending.
    testa = voce.substr(0, voce.find('.'));
  } else if (n >= 2) {
    coda = "~";
    coda += std::to_string(n);
    coda += ".ccc";
  }
  if (testa.size() + coda.size() > lunghezza) {
    std::size_t taglio = lunghezza > coda.size() ? lunghezza - coda.size() : 0;
    while (taglio > 0 && (static_cast<unsigned char>(testa[taglio]) & 0xC0) == 0x80) --taglio;
    testa.resize(taglio);
  }
  testa.append(coda);
  return testa;
}

bool prima(const FileIdentity& a, const FileIdentity& b) {
  return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

// A file of one of the two directories, which no code file may replace.
bool confrontato(FileSystem& fs, Cartelle& c, const FileIdentity& id) {
  if (!c.file_confrontati) {
    std::vector<FileIdentity>& tutti = c.file_confrontati.emplace();
    for (const std::string* cartella : {&c.cartella1, &c.cartella2}) {
      const DirectoryEntries voci = list_directory(*cartella, fs);
      tutti.insert(tutti.end(), voci.identities.begin(), voci.identities.end());
    }
    std::sort(tutti.begin(), tutti.end(), prima);
  }
  return std::binary_search(c.file_confrontati->begin(), c.file_confrontati->end(), id, prima);
}

// Why the usual name was passed over: the name (none when it was too long
// to be named at all) and the reason.
struct Scarto {
  std::string base;
  std::string perche;
};

// The code file name taken, and the note when it is not the usual one.
Errore preso(Esecuzione& es, const std::string& nome, const Scarto& scarto, const Errore& errore) {
  es.cartelle.nome_corrente = nome;
  if (!errore && !scarto.perche.empty()) {
    es.cartelle.collisioni.push_back(Collisione{es.filedes1.nome, nome, scarto.base, scarto.perche});
  }
  return errore;
}

// Makes the pair's code file ready under the first name it may take: that
// name is only looked at, and an existing file there stays as it is until
// the whole code replaces it at the pair's wrap-up. Nothing, or the error. A name is passed over when
// this run took it already, when it is a name of the directories compared
// while the current directory is one of them, when it leads to one of
// their files, and when it is a link somebody else planted in a shared
// directory; one too long for the file system is shortened.
Errore crea_sotto_nome_libero(Esecuzione& es) {
  Cartelle& c = es.cartelle;
  const std::string& voce = es.filedes1.nome;
  const std::string usuale = nome_file_codice(voce);
  std::size_t lunghezza = std::string::npos;
  Scarto scarto;
  std::string precedente;
  for (int n = 0;;) {
    const std::string nome = candidato(voce, n, lunghezza);
    if (nome == precedente) {
      ++n;
      continue;
    }
    precedente = nome;
    std::string_view qui;
    if (c.nomi_presi.count(nome) != 0) {
      qui = kGiaUsato;
    } else if (c.nomi_vietati.count(nome) != 0) {
      qui = kNomeConfrontato;
    } else {
      OutputName pronto = look_at_output_name(
          nome, [&](const FileIdentity& id) { return confrontato(es.file_system, c, id); }, es.file_system);
      if (pronto.errore == Errore::di_sistema(ENAMETOOLONG) && lunghezza > kLunghezzaMinima) {
        lunghezza = lunghezza == std::string::npos ? kLunghezzaNome : lunghezza - 16;
        if (scarto.perche.empty()) scarto = Scarto{{}, std::string(kTroppoLungo)};
        precedente.clear();
        continue;
      }
      if (pronto.errore == Errore{Causa::collegamento_altrui}) {
        // Somebody else's name in a shared directory: passed over, as one
        // that leads to a file compared is.
        qui = kDiAltri;
      } else if (pronto.errore) {
        return preso(es, nome, Scarto{}, pronto.errore);
      } else if (!pronto.forbidden) {
        const std::optional<unsigned> permessi =
            pronto.existed ? std::optional<unsigned>(pronto.permissions) : std::nullopt;
        // A pair's code is mostly one block: it goes straight to a free name.
        const std::string& dove = pronto.resolved.empty() ? nome : pronto.resolved;
        return preso(es, nome, scarto, es.file3.open(dove, permessi, true));
      } else {
        qui = kPortaAConfrontato;
      }
    }
    if (scarto.perche.empty()) scarto = Scarto{usuale, std::string(qui)};
    ++n;
  }
}

Esito apri_ingressi_coppia(Esecuzione& es) {
  if (const Errore e = es.primo.open(es.percorso1)) {
    messaggio_apertura(es, da_tradurre("il file"), es.percorso1, e);
    return Esito::presto();
  }
  if (const Errore e = es.secondo.open(es.percorso2)) {
    messaggio_apertura(es, da_tradurre("il file"), es.percorso2, e);
    return Esito::presto();
  }
  prendi_grandezze_lette(es);
  return Esito::prosegue();
}

// Where the directory cannot be read, the message says so instead of
// guessing that it is empty.
void cartella_illeggibile(Esecuzione& es, std::string_view quale, const std::string& nome, const Errore& perche) {
  messaggio_nome_a(es, cella::kMessaggio,
                   quale == "prima" ? tr("Impossibile leggere la prima directory '") : tr("Impossibile leggere la seconda directory '"),
                   nome, "'.\n",
                   con_motivo(perche), kCiano);
}

// The entry's namesake in the second directory, its name taken as it is.
Esito cerca_secondo(Esecuzione& es) {
  Ottenuto<Filedes> secondo = findname(es.percorso2, kFilesOnly, es.file_system);
  if (secondo) {
    es.filedes2 = std::move(*secondo);
    return Esito::prosegue();
  }
  if (const Errore& perche = secondo.errore(); perche.causa != Causa::non_trovato) {
    cartella_illeggibile(es, "seconda", es.cartelle.cartella2, perche);
  } else if (findfirst(es.percorso2, kWithDirectories, es.file_system)) {
    messaggio_nome_a(es, cella::kMessaggio, tr("Nella seconda directory '"), es.filedes1.nome, tr("' non \x8A un file.\n"),
                     con_motivo(Errore::di_sistema(EISDIR)), kCiano);
  } else if (findfirst(unisci(es.cartelle.cartella2, "*.*"), kFilesOnly, es.file_system)) {
    // Not empty: the entry that has no namesake there is named.
    messaggio_nome_a(es, cella::kMessaggio, tr("Nella seconda directory manca il file '"), es.filedes1.nome, "'.\n",
                     tr("Ogni file va confrontato con quello dello stesso nome.\n"), kCiano);
  } else {
    messaggio(es, tr(kSecondaVuota));
  }
  return Esito::presto();
}

// Comparing pairs ahead pays where there are many small ones: fewer than
// this many further pairs are left to this thread.
constexpr std::size_t kMinimoAvanti = 16;
constexpr std::size_t kFinestraAvanti = 64;      // pairs compared ahead at most
constexpr unsigned kLavoratoriAvanti = 3;  // more only contend for the directories
constexpr std::size_t kFinestraMinima = 8;

// Starts comparing the pairs after the current one, when it pays.
void avvia_avanti(Esecuzione& es) {
  Cartelle& c = es.cartelle;
  c.avanti_deciso = true;
  const std::vector<Voce>& voci = es.filedes1.restanti;
  const std::size_t da = es.filedes1.prossima;
  if (es.lavoratori == 1 || voci.size() < da + kMinimoAvanti) return;
  unsigned lavoratori = es.lavoratori;
  if (lavoratori == 0) {
    const unsigned core = available_cores();
    if (core < 2) return;
    lavoratori = std::min(core - 1, kLavoratoriAvanti);
  }
  const std::size_t finestra = AheadComparer::window_for_descriptors(kFinestraAvanti);
  if (finestra < kFinestraMinima) return;
  std::vector<std::string> nomi;
  nomi.reserve(voci.size() - da);
  for (std::size_t i = da; i < voci.size(); ++i) nomi.push_back(voci[i].nome);
  Codice vuoto;
  azzeracodice(vuoto);
  const auto dati = ScrittoreCodice::blocco(vuoto);
  c.codice_vuoto.assign(dati.begin(), dati.end());
  AheadComparer::Settings impostazioni;
  impostazioni.workers = lavoratori;
  impostazioni.window = finestra;
  impostazioni.max_size = kByteLettura;
  impostazioni.code_content = c.codice_vuoto;
  c.primo_avanti = da;
  c.avanti = std::make_unique<AheadComparer>(es.pool, es.file_system, unisci(c.cartella1, ""), unisci(c.cartella2, ""),
                                             std::move(nomi), std::move(impostazioni));
}

// The current pair, when the threads ahead found it equal and neither name
// leads anywhere else, nor has either file changed, since.
bool gia_confrontata(Esecuzione& es) {
  Cartelle& c = es.cartelle;
  const std::size_t voce = es.filedes1.prossima - 1;
  if (!c.avanti || voce < c.primo_avanti) return false;
  std::optional<EqualPair> pari = c.avanti->take(voce - c.primo_avanti);
  if (!pari || pari->first.size != es.filedes1.grandezza || es.filedes2.stato != pari->second) return false;
  if (state_of(es.percorso1, es.file_system) != pari->first) return false;
  c.nota_uguale = true;
  c.codice_pronto = std::move(pari->code);
  return true;
}

// An equal pair found ahead: its code file, made ahead, takes the usual
// name at once, where this run may give it and no file has it; one call in
// place of a look at the name, a create and a write. Any other case goes
// the usual way.
bool nome_al_pronto(Esecuzione& es) {
  Cartelle& c = es.cartelle;
  if (!c.codice_pronto.valid()) return false;
  std::string nome = nome_file_codice(es.filedes1.nome);
  if (c.nomi_presi.count(nome) != 0 || c.nomi_vietati.count(nome) != 0) return false;
  if (es.file3.open_ready(nome, std::move(c.codice_pronto), c.codice_vuoto)) return false;
  c.nomi_presi.insert(nome);
  c.nome_corrente = std::move(nome);
  return true;
}

// The pair's code file made ready the usual way: its name chosen, nothing
// written under it yet.
Esito crea_codice_usuale(Esecuzione& es) {
  const Errore e = crea_sotto_nome_libero(es);
  es.cartelle.nomi_presi.insert(es.cartelle.nome_corrente);
  if (e) {
    messaggio_codice(es, cella::kEsito, da_tradurre("creare"), es.cartelle.nome_corrente, e);
    return Esito::presto();
  }
  return Esito::prosegue();
}

}  // namespace

std::string nome_file_codice(const std::string& voce) {
  const auto punto = voce.find('.');
  if (punto == std::string::npos) return voce + ".ccc";
  return voce.substr(0, punto + 1) + "ccc";
}

Esito primacoppia(Esecuzione& es) {
  es.cartelle.cartella1 = es.argomenti[0];
  es.cartelle.cartella2 = es.argomenti[1];
  const std::string modello = unisci(es.cartelle.cartella1, "*.*");
  Ottenuto<Filedes> primo = findfirst(modello, kFilesOnly, es.file_system, &es.pool);
  if (!primo) {
    if (const Errore& perche = primo.errore(); perche.causa != Causa::non_trovato) {
      cartella_illeggibile(es, "prima", es.cartelle.cartella1, perche);
    } else {
      messaggio(es, tr(kPrimaVuota));
    }
    return Esito::presto();
  }
  es.cartelle.sottocartelle = static_cast<std::int64_t>(primo->directories_left_out);
  // Run from inside one of the two, a code file could take the name of an
  // entry still to be compared, and be compared in its place.
  const std::optional<FileIdentity> qui = identity_of(".", es.file_system);
  if (qui && (identity_of(es.cartelle.cartella1, es.file_system) == qui ||
             identity_of(es.cartelle.cartella2, es.file_system) == qui)) {
    for (const std::string* cartella : {&es.cartelle.cartella1, &es.cartelle.cartella2}) {
      for (std::string& nome : list_directory(*cartella, es.file_system).names) es.cartelle.nomi_vietati.insert(std::move(nome));
    }
  }
  es.filedes1 = std::move(*primo);
  percorsi(es);
  if (const Esito e = cerca_secondo(es); !e.continua()) return e;
  return apri_ingressi_coppia(es);
}

Esito crea_codice_coppia(Esecuzione& es) {
  // A pair found equal ahead has its code file made already: it takes its
  // name at the wrap-up.
  if (es.cartelle.codice_pronto.valid()) return Esito::prosegue();
  return crea_codice_usuale(es);
}

Esito chiudicoppia(Esecuzione& es) {
  StatoEsecuzione& st = es.stato;
  st.fermo = false;
  st.letto = true;
  st.posizione = 0;
  st.ultimapct = 0;
  // The finished pair's figures must not stand beside the next pair's.
  // Blanked first, so the cursor stays after the percentage, where console
  // output that follows (a size report) expects it.
  spazi(es.schermo, Tratto{cella::kContatore.riga, cella::kContatore.colonna, kColumns - 1}, kCiano);
  spazi(es.schermo, Tratto{cella::kStima.riga, cella::kStima.colonna, kColumns - 1}, kCiano);
  ridisegna_traccia(es);

  // The code file's name is touched only from here on: an early end
  // during the pair left it as it was.
  if (!es.file3.is_open() && !nome_al_pronto(es)) {
    if (const Esito e = crea_codice_usuale(es); !e.continua()) return e;
  }
  ScrittoreCodice::UscitaSu<AtomicFile> uscita(es.file3);
  ScrittoreCodice(es.codice).svuota(uscita);
  // No sync: the rename (or the link of a small code) alone keeps a killed
  // run from leaving part of a code, and thousands of pairs must not each
  // wait for the disk.
  const Errore e = es.file3.commit(false);
  if (es.cartelle.avanti) es.cartelle.avanti->dispose(es.file3.take_spent());
  es.cartelle.totale_diff += st.numdiff;
  st.numdiff = 0;
  st.ultimadiff = 0;
  st.scritta_diff = false;
  if (e) {
    scarta_codice(es);
    messaggio_codice(es, cella::kEsito, da_tradurre("scrivere"), es.cartelle.nome_corrente, e);
    return Esito::presto();
  }
  return Esito::prosegue();
}

bool altra_coppia(Esecuzione& es) { return findnext(es.filedes1); }

Esito prossimacoppia(Esecuzione& es) {
  es.primo.close();
  es.secondo.close();
  es.cartelle.nota_uguale = false;
  es.cartelle.codice_pronto.reset();
  percorsi(es);
  if (!es.cartelle.avanti_deciso) avvia_avanti(es);
  if (const Esito e = cerca_secondo(es); !e.continua()) return e;
  if (const Esito e = grandezze_uguali(es); !e.continua()) return e;
  if (gia_confrontata(es)) {
    imposta_passo(es);
    return Esito::prosegue();
  }
  if (const Esito e = apri_ingressi_coppia(es); !e.continua()) return e;
  imposta_passo(es);
  return Esito::prosegue();
}

}  // namespace pelvaro
