#include "support/loop_device.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace pelvaro::test {
namespace {

// What the command wrote, and whether it ended well.
bool run(const std::string& command, std::string& out) {
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return false;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  const int status = ::pclose(p);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

LoopDevice::LoopDevice(const std::string& image) {
  if (::geteuid() != 0) {
    why_not_ = "loop devices need root";
    return;
  }
  if (::access("/dev/loop-control", F_OK) != 0) {
    why_not_ = "no /dev/loop-control here";
    return;
  }
  std::string out;
  // Another process may take the free device between losetup's look and its
  // attach: a few tries, each with a device found free anew.
  bool attached = false;
  for (int attempt = 0; attempt < 5 && !attached; ++attempt) {
    out.clear();
    attached = run("losetup -f --show '" + image + "' 2>&1", out);
  }
  if (!attached) {
    why_not_ = "losetup failed: " + out;
    return;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  if (out.rfind("/dev/", 0) != 0) {
    why_not_ = "losetup gave no device: " + out;
    return;
  }
  path_ = out;
}

LoopDevice::~LoopDevice() {
  if (path_.empty()) return;
  std::string out;
  static_cast<void>(run("losetup -d '" + path_ + "' 2>&1", out));
}

}  // namespace pelvaro::test
