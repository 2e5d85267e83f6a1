// The key buffer, input polls and the order of use of the pointer operations.
#include <string>
#include <vector>

#include "tests/gfx/gfx_fixture.h"
#include "tests/support/pointer_motion.h"

namespace {

using namespace gfx;
using gfxtest::DisplayTest;

// Records what it sees at each poll and runs a scripted action there.
class PollRecorder : public InputSource {
 public:
  // The read count is stored before the action runs, so the number the action gets starts at 1 and
  // what it does can't change the count just recorded.
  void onPoll(Display& display) override {
    readsSeen.push_back(pointerReads(display));
    if (action) action(display, static_cast<int>(readsSeen.size()));
  }
  std::vector<std::uint64_t> readsSeen;
  std::function<void(Display&, int)> action;
};

class InputTest : public DisplayTest {
 protected:
  // The recorder is installed after graphics mode is entered, so its first entry belongs to the
  // test's own first poll.
  void SetUp() override {
    enterGraphics();
    setInputSource(d(), &recorder);
  }
  // Drains the buffer into decimal numbers, each followed by a space. Emptiness is tested before
  // each read because readKey on an empty buffer keeps polling for a key.
  std::string readAll() {
    std::string keys;
    while (!keyBufferEmpty(d())) keys += std::to_string(readKey(d())) + " ";
    return keys;
  }
  PollRecorder recorder;
};

TEST_F(InputTest, ExtendedKeysReadAsZeroThenTheirScanCode) {
  hostKey(d(), 27);
  hostExtendedKey(d(), 80);
  // 'P' is 80 as well, so only the 0 in front tells the extended key from the letter.
  hostKey(d(), 'P');
  hostKey(d(), 0);  // the byte 0 typed as an ordinary key reads the same way
  EXPECT_EQ(readAll(), "27 0 80 80 0 0 ");
}

TEST_F(InputTest, TheBufferHoldsFifteenKeys) {
  // Keys 16 to 20 find the buffer full and are dropped; the fifteen already there stay in order.
  for (int i = 1; i <= 20; ++i) hostKey(d(), static_cast<std::uint8_t>(i));
  std::string want;
  for (int i = 1; i <= 15; ++i) want += std::to_string(i) + " ";
  EXPECT_EQ(readAll(), want);
  // Room again once read.
  hostExtendedKey(d(), 72);
  EXPECT_EQ(readAll(), "0 72 ");
}

TEST_F(InputTest, APendingScanCodeCountsAsAWaitingKey) {
  hostExtendedKey(d(), 77);
  ASSERT_TRUE(keyWaiting(d()));
  // The first read takes only the 0. The scan code 77 stays behind, so one extended key needs two
  // reads before the buffer is empty.
  EXPECT_EQ(readKey(d()), 0);
  EXPECT_FALSE(keyBufferEmpty(d()));
  EXPECT_TRUE(keyWaiting(d()));
  EXPECT_EQ(readKey(d()), 77);
  EXPECT_FALSE(keyWaiting(d()));
}

TEST_F(InputTest, EveryPollPumpsTheBackendThenTheSource) {
  std::vector<std::string> order;
  backend->onPump = [&](Display&) { order.push_back("backend"); };
  recorder.action = [&](Display&, int) { order.push_back("source"); };
  keyWaiting(d());
  std::int16_t x, y, b;
  ptrStatus(d(), x, y, b);
  // Each of the two calls makes one poll, which gives two pairs.
  EXPECT_EQ(order, (std::vector<std::string>{"backend", "source", "backend", "source"}));
}

TEST_F(InputTest, ReadKeyPollsUntilAKeyComes) {
  recorder.action = [](Display& display, int poll) {
    // The key arrives from inside the third poll, and readKey returns it without a fourth.
    if (poll == 3) hostKey(display, 'k');
  };
  EXPECT_EQ(readKey(d()), 'k');
  EXPECT_EQ(recorder.readsSeen.size(), 3u);
  hostKey(d(), 'j');
  EXPECT_EQ(readKey(d()), 'j');  // a key already waiting needs no poll
  EXPECT_EQ(recorder.readsSeen.size(), 3u);
}

TEST_F(InputTest, ReadKeyGivesZeroWhenTheHostAsksToQuit) {
  recorder.action = [](Display& display, int poll) {
    // No key ever comes here, so the quit request is what ends the wait.
    if (poll == 2) hostRequestQuit(display);
  };
  EXPECT_EQ(readKey(d()), 0);
  EXPECT_TRUE(hostQuitRequested(d()));
  hostKey(d(), 'a');
  EXPECT_EQ(readKey(d()), 'a');  // waiting keys are still read
}

TEST_F(InputTest, AStatusReadCountsAfterItsPoll) {
  std::int16_t x, y, b;
  ptrStatus(d(), x, y, b);
  ptrStatus(d(), x, y, b);
  keyWaiting(d());
  // The first status read polls at count 0 and is counted afterwards, so the second sees 1. The
  // poll of keyWaiting sees 2 and adds nothing.
  EXPECT_EQ(recorder.readsSeen, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(pointerReads(d()), 2u);
}

TEST_F(InputTest, PointerCommandsTakenInAtAPollShowInThatStatusRead) {
  ASSERT_EQ(ptrDetect(d()), 1);
  ASSERT_EQ(ptrEnable(d()), 1);
  // The action runs inside the poll that ptrStatus makes, so position and button must be read
  // after that poll, not before.
  recorder.action = [](Display& display, int) {
    hostPointerTo(display, 12, 34);
    hostButton(display, kButtonRight, true);
  };
  std::int16_t x, y, b;
  ptrStatus(d(), x, y, b);
  EXPECT_EQ((std::array{x, y, b}), (std::array<std::int16_t, 3>{12, 34, 2}));
}

TEST_F(InputTest, PointerOperationsBeforeEnableDoNothing) {
  const VideoMemory before = videoMemory(d());
  // Not even enable works before the driver was found.
  EXPECT_EQ(ptrEnable(d()), 0);
  ptrShow(d());
  ptrMoveTo(d(), 3, 4);
  ptrSetImage(d(), PointerImage{});
  ptrSetSensitivity(d(), 1, 1, 1);
  hostPointerTo(d(), 100, 100);
  fixtures::hostPointerMotion(d(), 50, 50);
  hostButton(d(), kButtonLeft, true);
  // Starting at -1 shows that ptrStatus writes zeros itself instead of leaving its outputs alone.
  std::int16_t x = -1, y = -1, b = -1;
  ptrStatus(d(), x, y, b);
  EXPECT_EQ((std::array{x, y, b}), (std::array<std::int16_t, 3>{0, 0, 0}));
  EXPECT_EQ(videoMemory(d()), before);
  EXPECT_FALSE(mouseDetected(d()));

  ASSERT_EQ(ptrDetect(d()), 1);
  // Detection alone is not enough: until enable succeeds, show still draws nothing and the status
  // stays zero.
  ptrShow(d());
  ptrStatus(d(), x, y, b);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(videoMemory(d()), before);
  ASSERT_EQ(ptrEnable(d()), 1);
  ptrStatus(d(), x, y, b);
  // The pointer starts in the middle of the 640 x 480 screen, so the earlier moves to 3,4 and
  // 100,100 were dropped, while the button state was kept.
  EXPECT_EQ((std::array{x, y, b}), (std::array<std::int16_t, 3>{319, 239, 1}));  // the button is still held
}

class NoMouseTest : public DisplayTest {
 protected:
  NoMouseTest() : DisplayTest(DisplayConfig{true, false, 1024}) {}
};

TEST_F(NoMouseTest, WithoutAMouseNothingIsFound) {
  enterGraphics();
  EXPECT_EQ(ptrDetect(d()), 0);
  EXPECT_EQ(ptrEnable(d()), 0);
  hostButton(d(), kButtonLeft, true);
  std::int16_t x, y, b;
  ptrStatus(d(), x, y, b);
  EXPECT_EQ((std::array{x, y, b}), (std::array<std::int16_t, 3>{0, 0, 0}));
  // A status read counts even when there is no mouse to read.
  EXPECT_EQ(pointerReads(d()), 1u);
}

}  // namespace
