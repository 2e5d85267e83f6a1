// No window and no host input: the retrace clock is virtual (the display counts the
// retraces), so a run takes no longer than its computation and goes the same way every time.
#include "gfx/backends/headless.h"

namespace gfx {

namespace {

class HeadlessBackend : public Backend {
 public:
  void waitForRetrace(Display&) override {}
  void pumpInput(Display&, bool) override {}
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace gfx
