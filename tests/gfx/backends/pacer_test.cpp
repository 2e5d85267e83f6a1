// The pacer under a host of the test's own, whose clock moves only when the test moves it
// or when the pacer sleeps: the hold-back of button changes, the focus, one frame per tick
// and when the reader at rest may sleep.
#include "gfx/backends/pacer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using gfx::InputEvent;
using gfx::PacedBackend;
using Clock = PacedBackend::Clock;

struct SleepSeen {
  Clock::time_point until;
  bool wakeOnInput = false;
};

class TestHost : public PacedBackend {
 public:
  TestHost(Focus focus, IdleSleep idleSleep) : PacedBackend(focus, idleSleep, kStart) {}

  static constexpr Clock::time_point kStart{};

  // What the host brings at its next collection of events.
  std::vector<InputEvent> arriving;
  // What comes while the pacer next sleeps, brought at the collection after it.
  std::vector<InputEvent> arrivingInSleep;
  Clock::time_point clock = kStart;
  std::vector<SleepSeen> sleeps;
  int presents = 0;

  using PacedBackend::programMovedPointer;
  using PacedBackend::screenOutOfDate;
  using PacedBackend::setObscured;

  // When tick n begins on the pacer's 60 Hz grid.
  Clock::time_point tick(std::int64_t n) const { return grid_.tickTime(n); }

 private:
  void collectEvents(const gfx::Display&) override {
    for (const InputEvent& event : arriving) post(event);
    arriving.clear();
  }
  void sleepUntil(Clock::time_point until, bool wakeOnInput) override {
    sleeps.push_back({until, wakeOnInput});
    arriving.insert(arriving.end(), arrivingInSleep.begin(), arrivingInSleep.end());
    arrivingInSleep.clear();
    if (until != kNoDeadline && until > clock) clock = until;  // the time slept passes
  }
  void present(const gfx::Display&) override { ++presents; }
  Clock::time_point now() const override { return clock; }

  gfx::window::RetraceClock grid_{kStart};
};

class PacerTest : public ::testing::Test {
 protected:
  void start(PacedBackend::Focus focus = PacedBackend::Focus::kAlways,
             PacedBackend::IdleSleep idleSleep = PacedBackend::IdleSleep::kBounded) {
    auto made = std::make_unique<TestHost>(focus, idleSleep);
    host = made.get();
    display = gfx::makeDisplay({}, std::move(made));
    ASSERT_EQ(gfx::gfxDetectAdapter(*display), 16);
    ASSERT_EQ(gfx::gfxSetMode640x480(*display), 1);
    ASSERT_EQ(gfx::ptrDetect(*display), 1);
    ASSERT_EQ(gfx::ptrEnable(*display), 1);
  }
  // What the program sees at a read of the pointer (which is an input poll too).
  std::int16_t buttonsRead() {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t buttons = 0;
    gfx::ptrStatus(*display, x, y, buttons);
    return buttons;
  }
  void poll(bool idle = false) { gfx::backend(*display).pumpInput(*display, idle); }
  std::pair<int, int> pointer() const {
    int x = 0;
    int y = 0;
    gfx::hostPointerPosition(*display, x, y);
    return {x, y};
  }

  TestHost* host = nullptr;
  std::unique_ptr<gfx::Display> display;
};

TEST_F(PacerTest, AQuickClickReachesTheProgramAsAPressAndThenARelease) {
  start();
  host->arriving = {InputEvent::buttonChange(gfx::kButtonLeft, true), InputEvent::buttonChange(gfx::kButtonLeft, false),
                    InputEvent::buttonChange(gfx::kButtonRight, true)};
  EXPECT_EQ(buttonsRead(), gfx::kButtonLeft);
  EXPECT_EQ(buttonsRead(), 0);
  EXPECT_EQ(buttonsRead(), gfx::kButtonRight);
}

// A tap on a page: a press and a release with no motion before them wake the reader at
// rest. It may have slept in its key test or in its read of the pointer; either way it
// reads the press and then the release with no sleep between, for nothing else may come
// to wake it.
TEST_F(PacerTest, APressAndAReleaseThatWakeTheReaderAreReadWithNoSleepBetween) {
  for (int leadingPolls = 0; leadingPolls < 2; ++leadingPolls) {
    SCOPED_TRACE(leadingPolls);
    start(PacedBackend::Focus::kAlways, PacedBackend::IdleSleep::kUntilInput);
    host->arrivingInSleep = {InputEvent::buttonChange(gfx::kButtonLeft, true),
                             InputEvent::buttonChange(gfx::kButtonLeft, false)};
    for (int i = 0; i < leadingPolls; ++i) poll(true);
    // The input loop's passes: a key test, then a read of the pointer, which waits for
    // the release once it has seen the press.
    bool pressSeen = false;
    for (int pass = 0; pass < 6 && !pressSeen; ++pass) {
      poll(true);
      pressSeen = buttonsRead() == gfx::kButtonLeft;
    }
    ASSERT_TRUE(pressSeen);
    ASSERT_TRUE(host->arrivingInSleep.empty()) << "the reader never slept";
    const std::size_t sleepsAtPress = host->sleeps.size();
    EXPECT_EQ(buttonsRead(), 0);
    EXPECT_EQ(host->sleeps.size(), sleepsAtPress) << "slept with the release not read yet";
  }
}

TEST_F(PacerTest, AButtonChangeWaitsForAReadOfThePointerAtMostTheHoldTicks) {
  // A program that polls without reading the pointer for n ticks after the press.
  for (std::int64_t ticks = 0; ticks <= PacedBackend::kButtonHoldTicks; ++ticks) {
    start();
    host->clock = host->tick(10);
    host->arriving = {InputEvent::buttonChange(gfx::kButtonLeft, true),
                      InputEvent::buttonChange(gfx::kButtonLeft, false), InputEvent::key('k')};
    poll();
    EXPECT_TRUE(gfx::keyBufferEmpty(*display)) << "a key behind a held-back release is held back too";
    host->clock = host->tick(10 + ticks);
    const bool releasedByNow = ticks >= PacedBackend::kButtonHoldTicks;
    EXPECT_EQ(buttonsRead(), releasedByNow ? 0 : gfx::kButtonLeft) << ticks << " ticks";
  }
}

TEST_F(PacerTest, EventsKeepTheirOrderBehindAHeldBackButton) {
  start();
  host->arriving = {InputEvent::buttonChange(gfx::kButtonLeft, true), InputEvent::buttonChange(gfx::kButtonLeft, false),
                    InputEvent::pointerTo(100, 200), InputEvent::extendedKey(72)};
  poll();
  EXPECT_EQ(pointer(), std::make_pair(319, 239)) << "the motion after the release went ahead of it";
  EXPECT_TRUE(gfx::keyBufferEmpty(*display));
  EXPECT_EQ(buttonsRead(), gfx::kButtonLeft);
  EXPECT_EQ(buttonsRead(), 0);
  EXPECT_EQ(pointer(), std::make_pair(100, 200));
  EXPECT_EQ(gfx::readKey(*display), 0);
  EXPECT_EQ(gfx::readKey(*display), 72);
}

TEST_F(PacerTest, PointerEventsCountOnlyWhileTheHostHasTheFocus) {
  start(PacedBackend::Focus::kFromHost);
  host->arriving = {InputEvent::pointerTo(10, 10), InputEvent::buttonChange(gfx::kButtonLeft, true)};
  EXPECT_EQ(buttonsRead(), 0);
  EXPECT_EQ(pointer(), std::make_pair(319, 239));

  host->arriving = {InputEvent::of(InputEvent::Kind::kFocusGained), InputEvent::pointerTo(10, 10),
                    InputEvent::pointerBy(5, -3), InputEvent::buttonChange(gfx::kButtonLeft, true)};
  EXPECT_EQ(buttonsRead(), gfx::kButtonLeft);
  EXPECT_EQ(pointer(), std::make_pair(15, 7));

  // Losing the focus releases what is held; a release still counts, a press does not.
  host->arriving = {InputEvent::of(InputEvent::Kind::kFocusLost), InputEvent::pointerTo(50, 50),
                    InputEvent::buttonChange(gfx::kButtonRight, true)};
  EXPECT_EQ(buttonsRead(), 0);
  EXPECT_EQ(pointer(), std::make_pair(15, 7));
}

TEST_F(PacerTest, TheHostLearnsWhereTheProgramMovedThePointerOnce) {
  start();
  int x = 0;
  int y = 0;
  host->arriving = {InputEvent::pointerTo(30, 40)};
  poll();
  EXPECT_FALSE(host->programMovedPointer(*display, x, y)) << "the host's own motion";
  gfx::ptrMoveTo(*display, 60, 70);
  ASSERT_TRUE(host->programMovedPointer(*display, x, y));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(60, 70));
  EXPECT_FALSE(host->programMovedPointer(*display, x, y));
}

TEST_F(PacerTest, AtMostOneFramePerTickAndNoneWhileObscured) {
  start();
  poll();
  EXPECT_EQ(host->presents, 1);
  gfx::gfxFillScreen(*display, 1);
  poll();
  gfx::gfxFillScreen(*display, 2);
  poll();
  EXPECT_EQ(host->presents, 1) << "two changes within one tick";
  host->clock = host->tick(1);
  poll();
  EXPECT_EQ(host->presents, 2);

  host->setObscured(true);
  gfx::gfxFillScreen(*display, 3);
  host->clock = host->tick(2);
  poll();
  EXPECT_EQ(host->presents, 2);
  host->setObscured(false);
  host->clock = host->tick(3);
  poll();
  EXPECT_EQ(host->presents, 3) << "the frame missed while obscured";
  host->clock = host->tick(4);
  poll();
  EXPECT_EQ(host->presents, 3) << "nothing changed";
  host->screenOutOfDate();
  poll();
  EXPECT_EQ(host->presents, 4);
}

TEST_F(PacerTest, ARetraceWaitSleepsToTheNextTickAndPresentsThere) {
  start();
  host->clock = host->tick(5);
  gfx::backend(*display).waitForRetrace(*display);
  ASSERT_EQ(host->sleeps.size(), 1u);
  EXPECT_FALSE(host->sleeps[0].wakeOnInput);
  EXPECT_EQ(host->sleeps[0].until, host->tick(6));
  EXPECT_EQ(host->presents, 1);
}

struct IdleCase {
  const char* name;
  PacedBackend::IdleSleep idleSleep;
  bool frameDue;  // the program changed the screen in the tick already presented
};

class PacerIdle : public PacerTest, public ::testing::WithParamInterface<IdleCase> {};

// The reader at rest: the first poll that finds nothing does not sleep (the other half of
// the input loop's pass may still take what the last poll brought), the next one does.
TEST_P(PacerIdle, SleepsOnTheSecondQuietPollUntilTheNextTickOrTheHostsInput) {
  start(PacedBackend::Focus::kAlways, GetParam().idleSleep);
  poll(true);  // presents the first frame at tick 0
  ASSERT_EQ(host->presents, 1);
  host->arriving = {InputEvent::key('a')};
  poll(true);
  if (GetParam().frameDue) gfx::gfxFillScreen(*display, 9);
  poll(true);
  EXPECT_TRUE(host->sleeps.empty()) << "the first quiet poll slept";
  poll(false);
  EXPECT_TRUE(host->sleeps.empty()) << "a poll that is not idle slept";
  poll(true);
  ASSERT_EQ(host->sleeps.size(), 1u);
  EXPECT_TRUE(host->sleeps[0].wakeOnInput);
  Clock::time_point expected = PacedBackend::kIdleSleep + TestHost::kStart;
  if (GetParam().frameDue) {
    expected = host->tick(1);
    EXPECT_EQ(host->presents, 2) << "the frame due was not presented after the sleep";
  } else if (GetParam().idleSleep == PacedBackend::IdleSleep::kUntilInput) {
    expected = Clock::time_point::max();
  }
  EXPECT_EQ(host->sleeps[0].until, expected);
}

const IdleCase kIdleCases[] = {
    {"FrameDue", PacedBackend::IdleSleep::kBounded, true},
    {"FrameDueOnAPage", PacedBackend::IdleSleep::kUntilInput, true},
    {"NothingDue", PacedBackend::IdleSleep::kBounded, false},
    {"NothingDueOnAPage", PacedBackend::IdleSleep::kUntilInput, false},
};

INSTANTIATE_TEST_SUITE_P(Pacer, PacerIdle, ::testing::ValuesIn(kIdleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacerTest, ARequestToQuitOrAnEventStillQueuedKeepsTheReaderAwake) {
  start();
  host->arriving = {InputEvent::buttonChange(gfx::kButtonLeft, true),
                    InputEvent::buttonChange(gfx::kButtonLeft, false)};
  for (int i = 0; i < 4; ++i) poll(true);
  EXPECT_TRUE(host->sleeps.empty()) << "slept with a release held back";
  host->arriving = {InputEvent::of(InputEvent::Kind::kQuit)};
  host->clock = host->tick(PacedBackend::kButtonHoldTicks);
  for (int i = 0; i < 4; ++i) poll(true);
  EXPECT_TRUE(gfx::hostQuitRequested(*display));
  EXPECT_TRUE(host->sleeps.empty()) << "slept with a quit requested";
}

}  // namespace
