// The viewer's pair: a block device is one of its files, read as a file of
// the device's size; what is no file nor device is refused.

#include "vedi/coppia.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

TEST(CoppiaTest, ABlockDeviceIsAFileOfItsSize) {
  ScratchDir d;
  std::string immagine(8192, 'i');
  immagine[5000] = 'X';
  d.write("immagine", immagine);
  d.write("corto", std::string(6000, 'i'));
  LoopDevice loop(d.file("immagine"));
  if (!loop.attached()) GTEST_SKIP() << loop.why_not();

  Coppia coppia;
  ASSERT_EQ(coppia.apri(loop.path(), d.file("corto")), 0) << motivo_errore(coppia.errore());
  EXPECT_EQ(coppia.grandezza(1), 8192u);
  EXPECT_EQ(coppia.grandezza(2), 6000u);
  EXPECT_EQ(coppia.comune(), 6000u);
  EXPECT_TRUE(coppia.coda());
  std::uint8_t byte[2] = {};
  const ReadResult letto = coppia.file(1).read_at(4999, byte, 2);
  EXPECT_EQ(letto.count, 2u);
  EXPECT_EQ(std::string(byte, byte + 2), "iX");
  EXPECT_EQ(coppia.apri(d.file("corto"), loop.path()), 0);
  EXPECT_EQ(coppia.grandezza(2), 8192u);
}

TEST(CoppiaTest, AFifoIsNoFileOfThePair) {
  ScratchDir d;
  d.write("file", "abc");
  ASSERT_EQ(::mkfifo(d.file("tubo").c_str(), 0600), 0);
  Coppia coppia;
  EXPECT_EQ(coppia.apri(d.file("file"), d.file("tubo")), 2);
  EXPECT_EQ(coppia.errore(), Errore{Causa::non_ordinario});
}

}  // namespace
}  // namespace pelvaro::test
