// Reads at any offset of an ordinary file, and what is refused or reported.

#include "platform/random_access_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "support/fake_file_system.h"
#include "support/temp_dir.h"

namespace pelvaro {
namespace {

TEST(RandomAccessFileTest, ReadsAnywhereUpToTheEndItHadWhenOpened) {
  test::ScratchDir dir;
  dir.write("f", "0123456789");
  RandomAccessFile f;
  ASSERT_FALSE(f.open(dir.file("f")));
  EXPECT_EQ(f.size(), 10u);
  std::uint8_t buf[8] = {};
  struct Caso {
    std::uint64_t offset;
    std::size_t n;
    std::string atteso;
  };
  // At offset 7 only 10 - 7 = 3 of the 8 bytes asked for exist, so count is 3; at the end or past
  // it count is 0, and neither is an error.
  for (const Caso& c : {Caso{0, 4, "0123"}, Caso{7, 8, "789"}, Caso{10, 4, ""}, Caso{99, 4, ""}}) {
    const ReadResult r = f.read_at(c.offset, buf, c.n);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), r.count), c.atteso) << c.offset;
  }
  dir.write("f", "01234");  // shorter now than when opened
  // Bytes 3 to 7 lay within the size of 10 seen at opening, but only 3 and 4 remain: the two are
  // still delivered, together with the cause accorciato, which tells this from an ordinary end.
  const ReadResult r = f.read_at(3, buf, 5);
  EXPECT_EQ(r.error.causa, Causa::accorciato);
  EXPECT_EQ(r.count, 2u);
}

TEST(RandomAccessFileTest, OnlyOrdinaryFilesOpen) {
  test::ScratchDir dir;
  RandomAccessFile f;
  EXPECT_EQ(f.open(dir.file("manca")), Errore::di_sistema(ENOENT));
  EXPECT_EQ(f.open(dir.path()), Errore::di_sistema(EISDIR));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(f.open(dir.file("fifo")).causa, Causa::non_ordinario) << "a FIFO must not hang the open";
  // No failed open above may leave the object open.
  EXPECT_FALSE(f.is_open());
}

TEST(RandomAccessFileTest, AFailedReadIsReportedAndAnInterruptedOneMadeAgain) {
  test::FileFinti f;
  f.scrivi("f", "0123456789");
  // The failures are set by the number of the pread on "f": the first is interrupted, the second
  // is the retry that succeeds, and the third, made by the second read_at, fails with EIO.
  f.file_system.fallisci(test::Chiamata::pread, "f", 1, EINTR);
  f.file_system.fallisci(test::Chiamata::pread, "f", 3, EIO);
  RandomAccessFile file(f.file_system);
  ASSERT_FALSE(file.open("f"));
  std::uint8_t buf[4] = {};
  const ReadResult r = file.read_at(2, buf, 4);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), r.count), "2345");
  EXPECT_EQ(file.read_at(0, buf, 4).error, Errore::di_sistema(EIO));
}

}  // namespace
}  // namespace pelvaro
