#include "platform/lingua.h"

#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/cp437.h"

#ifndef PELVARO_LOCALEDIR
#define PELVARO_LOCALEDIR "/usr/share/locale"
#endif

namespace pelvaro {
namespace {

constexpr const char* kDominio = "pelvaro";

// The first entry of LANGUAGE names English: "en", "en_GB", "en@...".
bool chiesto_inglese() {
  const char* lingue = std::getenv("LANGUAGE");
  if (lingue == nullptr) return false;
  const std::string_view prima = std::string_view(lingue).substr(0, std::string_view(lingue).find(':'));
  return prima.substr(0, 2) == "en" && (prima.size() == 2 || prima[2] == '_' || prima[2] == '.' || prima[2] == '@');
}

// The catalogue is looked up through the messages' locale, which the C
// locale never translates: the messages' category alone is set to C.UTF-8,
// whose lookup follows LANGUAGE. The catalogue's directory is
// PELVARO_LOCALEDIR when it is set (a build tree not installed), else where
// the build installs it.
bool scegli() {
  if (!chiesto_inglese()) return false;
  if (std::setlocale(LC_MESSAGES, "C.UTF-8") == nullptr) return false;
  const char* cartella = std::getenv("PELVARO_LOCALEDIR");
  if (bindtextdomain(kDominio, cartella != nullptr && *cartella != '\0' ? cartella : PELVARO_LOCALEDIR) == nullptr) {
    return false;
  }
  // As the catalogue holds it: no conversion to the C locale's ASCII.
  bind_textdomain_codeset(kDominio, "UTF-8");
  return true;
}

bool utf8_valido(std::string_view testo) {
  for (std::size_t i = 0; i < testo.size();) {
    const auto b = static_cast<unsigned char>(testo[i]);
    std::size_t seguito = 0;
    if (b < 0x80) {
      seguito = 0;
    } else if (b >= 0xC2 && b <= 0xDF) {
      seguito = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      seguito = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      seguito = 3;
    } else {
      return false;
    }
    if (i + seguito >= testo.size() && seguito > 0) return false;
    for (std::size_t k = 1; k <= seguito; ++k) {
      if ((static_cast<unsigned char>(testo[i + k]) & 0xC0) != 0x80) return false;
    }
    i += seguito + 1;
  }
  return true;
}

}  // namespace

bool lingua_inglese() {
  static const bool inglese = scegli();
  return inglese;
}

std::string chiave_catalogo(std::string_view testo) {
  if (utf8_valido(testo)) return std::string(testo);
  return cp437_text_utf8(testo);
}

std::string tr(std::string_view testo) {
  if (!lingua_inglese() || testo.empty()) return std::string(testo);
  const std::string chiave = chiave_catalogo(testo);
  const char* tradotto = dgettext(kDominio, chiave.c_str());
  // Not in the catalogue: gettext gives back the key, which is ours alone.
  if (tradotto == chiave.c_str()) return std::string(testo);
  return tradotto;
}

void di_memoria_insufficiente(const char* programma) {
  constexpr std::string_view kMemoria = da_tradurre("memoria insufficiente\n");
  std::fputs(programma, stderr);
  std::fputs(": ", stderr);
  try {
    std::fputs(tr(kMemoria).c_str(), stderr);
  } catch (const std::bad_alloc&) {
    std::fputs(kMemoria.data(), stderr);
  }
}

}  // namespace pelvaro
