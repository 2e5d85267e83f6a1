// gfxPcxPut against a plain decoder that puts one pixel at a time, as the format reads:
// random pictures, whole and broken, drawn anywhere on the screen, leave the same screen
// and give the same result (and checkPcx agrees on whether the data fills the picture).
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

using namespace gfx;

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kTrailer = 769;

// Every decoded byte of the bytesPerLine x height image, padding included, counted
// through the lines; it lands where it is a picture column and on the screen.
int referencePut(VideoMemory& screen, const std::vector<std::uint8_t>& file, int x, int y) {
  const PcxCheck check = checkPcx(file);
  if (!check.readable) return 0;
  const std::int64_t lineLength = check.header.bytesPerLine;
  const std::int64_t total = lineLength * check.height;
  const std::size_t end = check.hasPalette ? file.size() - kTrailer : file.size();
  std::int64_t position = 0;
  std::size_t at = kHeaderSize;
  while (position < total && at < end) {
    std::uint8_t value = file[at++];
    int count = 1;
    if ((value & 0xC0) == 0xC0) {
      count = value & 0x3F;
      if (at >= end) break;
      value = file[at++];
    }
    for (; count > 0 && position < total; --count, ++position) {
      const std::int64_t column = position % lineLength;
      const std::int64_t sx = x + column;
      const std::int64_t sy = y + position / lineLength;
      if (column < check.width && sx >= 0 && sx < kScreenWidth && sy >= 0 && sy < kScreenHeight) {
        screen[static_cast<std::size_t>(sy * kScreenWidth + sx)] = value;
      }
    }
  }
  return position == total ? 1 : 0;
}

void putLe16(std::vector<std::uint8_t>& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A picture of random size whose data mixes single bytes, short and long runs (of 0 too)
// and runs that cross lines; it may stop early or run on, and may lack its palette marker.
std::vector<std::uint8_t> randomPicture(std::mt19937& random, int& width, int& height) {
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  switch (below(4)) {
    case 0: width = 1 + below(16), height = 1 + below(16); break;
    case 1: width = 640, height = 480; break;
    default: width = 1 + below(700), height = 1 + below(200); break;
  }
  const int lineLength = width + (below(3) == 0 ? below(40) : below(2));
  std::vector<std::uint8_t> file(kHeaderSize, 0);
  file[0] = 10;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  putLe16(file, 8, width - 1);
  putLe16(file, 10, height - 1);
  file[65] = 1;
  putLe16(file, 66, lineLength);

  const std::int64_t pixels = static_cast<std::int64_t>(lineLength) * height;
  // Runs common or rare, long or short: from noise to flat colour.
  const int runShare = below(101);
  const int longestRun = 1 + below(63);
  std::int64_t target = pixels;
  if (below(4) == 0) target = below(static_cast<int>(std::min<std::int64_t>(pixels, 1 << 20)) + 1);  // cut short
  if (below(8) == 0) target += below(500);                                                           // runs on
  std::int64_t decoded = 0;
  while (decoded < target) {
    if (below(100) < runShare) {
      const int count = below(20) == 0 ? 0 : 1 + below(longestRun);
      file.push_back(static_cast<std::uint8_t>(0xC0 | count));
      file.push_back(static_cast<std::uint8_t>(random()));
      decoded += count;
    } else {
      file.push_back(static_cast<std::uint8_t>(below(0xC0)));
      ++decoded;
    }
  }
  if (below(10) == 0) file.push_back(static_cast<std::uint8_t>(0xC0 | below(64)));  // a count without its value
  if (below(6) != 0) {
    file.push_back(12);
    for (int i = 0; i < 768; ++i) file.push_back(static_cast<std::uint8_t>(random()));
  }
  return file;
}

class PcxEqualityTest : public gfxtest::DisplayTest {
 protected:
  gfxtest::TempDir dir;
};

TEST_F(PcxEqualityTest, RandomPicturesDrawAsAPlainDecoderDrawsThem) {
  enterGraphics();
  std::mt19937 random(20240611);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::string path = dir.file("random.pcx");
  VideoMemory expected{};
  for (int n = 0; n < 300; ++n) {
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> file = randomPicture(random, width, height);
    dir.write("random.pcx", file);
    // Anywhere from wholly off the left or top to wholly off the right or bottom.
    const int x = below(3) == 0 ? 0 : below(width + kScreenWidth + 20) - width - 10;
    const int y = below(3) == 0 ? 0 : below(height + kScreenHeight + 20) - height - 10;
    const auto background = static_cast<std::uint8_t>(random());

    gfxFillScreen(d(), background);
    expected.fill(background);
    const int want = referencePut(expected, file, x, y);
    const int got = gfxPcxPut(d(), 1, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), path.c_str());
    const std::string what = "picture " + std::to_string(n) + ": " + std::to_string(width) + "x" +
                             std::to_string(height) + " at " + std::to_string(x) + "," + std::to_string(y) + ", " +
                             std::to_string(file.size()) + " bytes";
    ASSERT_EQ(got, want) << what;
    const auto& video = videoMemory(d());
    const auto mismatch = std::mismatch(video.begin(), video.end(), expected.begin());
    ASSERT_TRUE(mismatch.first == video.end()) << what << ": pixel " << (mismatch.first - video.begin()) % kScreenWidth
                                               << "," << (mismatch.first - video.begin()) / kScreenWidth;
    ASSERT_EQ(checkPcx(file).complete, want == 1) << what;
  }
}

}  // namespace
