// Positions typed after "g" and positions shown in the status line.

#include "vedi/posizione.h"

#include <gtest/gtest.h>

namespace pelvaro {
namespace {

// The base-62 digits run 0-9, then a-z, then A-Z: 1234 is 19 * 62 + 56, and digit 19 is "j", digit
// 56 "U". 61 and 62 stand on either side of the step from one digit to two, and the last row needs
// more than 32 bits.
TEST(PosizioneTest, ShownInDecimalHexadecimalAndTheCodesBase62) {
  struct Caso {
    std::uint64_t n;
    const char* punti;
    const char* hex;
    const char* b62;
  };
  const Caso casi[] = {
      {1, "1", "0x1", "1"},
      {61, "61", "0x3D", "Z"},
      {62, "62", "0x3E", "10"},
      {1000, "1.000", "0x3E8", "g8"},
      {1234, "1.234", "0x4D2", "jU"},
      {70000, "70.000", "0x11170", "id2"},
      {2147483647, "2.147.483.647", "0x7FFFFFFF", "2lkCB1"},
      {107374182400, "107.374.182.400", "0x1900000000", "1TcD7RC"},
  };
  for (const Caso& c : casi) {
    EXPECT_EQ(con_punti(c.n), c.punti);
    EXPECT_EQ(esadecimale(c.n), c.hex);
    EXPECT_EQ(base62(c.n), c.b62);
  }
}

TEST(PosizioneTest, TypedPositionsAreCheckedAsTheCodeReaderChecksThem) {
  struct Caso {
    const char* testo;
    // No value means the text is refused; then errore holds the whole message, which is empty when
    // a position was read.
    std::optional<std::uint64_t> posizione;
    const char* errore;
  };
  // The limit itself is still a position: offset 0x270F is 9999 and gives 10000, while 0x2710
  // would give 10001 and is refused. The largest 64-bit offset has its own row because adding 1 to
  // it would wrap to 0.
  const std::uint64_t limite = 10000;
  // Leading zeros count towards the seven base-62 digits, so "-0000000" is read and refused as
  // position 0, while "-00000000" is refused for its length. A number past the limit is shown with
  // dots when it fits 64 bits, and as typed when it does not.
  const Caso casi[] = {
      {"1234", 1234, ""},
      {" 1234 ", 1234, ""},
      // a hexadecimal number is an offset, counted from 0 as the rows count it
      {"0x4D1", 1234, ""},
      {"0X4d1", 1234, ""},
      {"0x4D2", 1235, ""},
      {"0x0", 1, ""},
      {"0x270F", 10000, ""},
      {"0x2710", std::nullopt, "offset 0x2710 oltre la fine dei file (10.000 byte)"},
      {"0x2711", std::nullopt, "offset 0x2711 oltre la fine dei file (10.000 byte)"},
      {"0xFFFFFFFFFFFFFFFF", std::nullopt, "offset 0xFFFFFFFFFFFFFFFF oltre la fine dei file (10.000 byte)"},
      {"0x10000000000000000", std::nullopt, "offset 0x10000000000000000 oltre la fine dei file (10.000 byte)"},
      {"-jU", 1234, ""},
      {"-00000jU", 1234, ""},
      {"10000", 10000, ""},
      {"-2Bi", 10000, ""},
      {"", std::nullopt, "manca la posizione"},
      {"0x", std::nullopt, "cifra non valida nella posizione"},
      {"-", std::nullopt, "manca la posizione"},
      {"12a", std::nullopt, "cifra non valida nella posizione"},
      {"0x4G", std::nullopt, "cifra non valida nella posizione"},
      {"-j_U", std::nullopt, "cifra non valida nella posizione"},
      {"0", std::nullopt, "posizione 0 (le posizioni partono da 1)"},
      {"-0000000", std::nullopt, "posizione 0 (le posizioni partono da 1)"},
      {"-00000000", std::nullopt, "pi\x97 di sette cifre in base 62"},
      {"10001", std::nullopt, "posizione 10.001 oltre la fine dei file (10.000 byte)"},
      {"99999999999999999999999", std::nullopt,
       "posizione 99999999999999999999999 oltre la fine dei file (10.000 byte)"},
  };
  for (const Caso& c : casi) {
    const PosizioneLetta l = leggi_posizione(c.testo, limite);
    EXPECT_EQ(l.posizione, c.posizione) << "'" << c.testo << "'";
    EXPECT_EQ(l.errore, c.errore) << "'" << c.testo << "'";
  }
}

}  // namespace
}  // namespace pelvaro
