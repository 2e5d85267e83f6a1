// No window and no host input: the retrace clock is a counter, so a run takes no
// longer than its computation and goes the same way every time.
#include "gfx/backends/headless.h"

namespace gfx {

namespace {

class HeadlessBackend : public Backend {
 public:
  void waitForRetrace(Display&) override { ++ticks_; }
  void pumpInput(Display&, bool) override {}

 private:
  std::uint64_t ticks_ = 0;  // virtual 60 Hz frames elapsed
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace gfx
