#pragma once
// A loop device over an image file for as long as a test holds it
// (losetup), detached when it goes. Where none can be had (not root, no
// loop support, a container without devices) it says why, for GTEST_SKIP.

#include <string>

namespace pelvaro::test {

class LoopDevice {
 public:
  // The image's bytes are what the device holds; change the image only
  // through the device while it is attached, whose cache would not see it.
  explicit LoopDevice(const std::string& image);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool attached() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string path_;
  std::string why_not_;
};

}  // namespace pelvaro::test
