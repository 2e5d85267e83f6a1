// mkdemo: makes the generated parts of the demo magazine's sources: the font from GNU
// Unifont's glyphs, the background with its button bar, and two pictures.
//
//   mkdemo --unifont unifont.hex -o FOLDER
//
// writes FOLDER/font.txt, FOLDER/background.pcx, FOLDER/pictures/plasma.pcx and
// FOLDER/pictures/fractal.pcx, next to the hand-written sources that sldtool packs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "gfx/text.h"
#include "tools/magazine_sources/source_files.h"
#include "tools/magazine_sources/text_format.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = gfx::kScreenWidth;
constexpr int kHeight = gfx::kScreenHeight;
using Palette8 = std::array<std::uint8_t, 768>;
using Glyph = std::array<std::uint8_t, 16>;

// ---- The font ----

// The 8x16 glyphs of unifont.hex ("XXXX:" and 32 hex digits); wider glyphs are left out.
std::map<char32_t, Glyph> readUnifont(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::map<char32_t, Glyph> glyphs;
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string bits = line.substr(colon + 1);
    if (bits.size() != 32) continue;
    Glyph glyph{};
    bool valid = true;
    for (int row = 0; row < 16 && valid; ++row) {
      std::size_t used = 0;
      try {
        glyph[static_cast<std::size_t>(row)] =
            static_cast<std::uint8_t>(std::stoul(bits.substr(2 * row, 2), &used, 16));
      } catch (const std::exception&) {
        valid = false;
      }
      valid = valid && used == 2;
    }
    if (valid) glyphs[static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = glyph;
  }
  return glyphs;
}

// The 256 characters of code page 437, each with the Unifont glyph of its Unicode
// character; a blank where Unifont has no 8-pixel glyph for it. Byte 0 is never drawn.
gfx::FontRecord makeFont(const std::map<char32_t, Glyph>& unifont) {
  gfx::FontRecord font{};
  font[0] = 8;
  font[1] = 16;
  for (int code = 1; code < 256; ++code) {
    const char32_t c = gfx::cp437ToUnicode(static_cast<std::uint8_t>(code));
    const auto found = unifont.find(c);
    if (c == 0 || found == unifont.end()) continue;
    for (int row = 0; row < 16; ++row)
      font[static_cast<std::size_t>(2 + 16 * code + row)] = found->second[static_cast<std::size_t>(row)];
  }
  return font;
}

// ---- Drawing on an 8-bit picture ----

struct Picture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);

  void set(int x, int y, std::uint8_t colour) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels[static_cast<std::size_t>(y * kWidth + x)] = colour;
  }
  void box(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) set(x, y, colour);
  }
  void frame(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    box(x1, y1, x2, y1, colour);
    box(x1, y2, x2, y2, colour);
    box(x1, y1, x1, y2, colour);
    box(x2, y1, x2, y2, colour);
  }
  // A filled triangle: every pixel centre on the inner side of the three edges.
  void triangle(double ax, double ay, double bx, double by, double cx, double cy, std::uint8_t colour) {
    auto side = [](double px, double py, double qx, double qy, double x, double y) {
      return (qx - px) * (y - py) - (qy - py) * (x - px);
    };
    const int x1 = static_cast<int>(std::floor(std::min({ax, bx, cx})));
    const int x2 = static_cast<int>(std::ceil(std::max({ax, bx, cx})));
    const int y1 = static_cast<int>(std::floor(std::min({ay, by, cy})));
    const int y2 = static_cast<int>(std::ceil(std::max({ay, by, cy})));
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) {
        const double s1 = side(ax, ay, bx, by, x, y), s2 = side(bx, by, cx, cy, x, y), s3 = side(cx, cy, ax, ay, x, y);
        if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) set(x, y, colour);
      }
    }
  }
  // A line `width` pixels thick from (ax, ay) to (bx, by).
  void line(double ax, double ay, double bx, double by, double width, std::uint8_t colour) {
    const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    for (int y = static_cast<int>(std::min(ay, by) - width); y <= static_cast<int>(std::max(ay, by) + width); ++y) {
      for (int x = static_cast<int>(std::min(ax, bx) - width); x <= static_cast<int>(std::max(ax, bx) + width); ++x) {
        const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0);
        const double ex = ax + t * dx - x, ey = ay + t * dy - y;
        if (ex * ex + ey * ey <= width * width / 4) set(x, y, colour);
      }
    }
  }
  // Text in the font, each pixel `scale` times as large; `colourOfRow` picks the colour
  // of each row of the glyphs' pixels.
  template <typename ColourOfRow>
  void text(const gfx::FontRecord& font, const std::string& bytes, int x, int y, int scale, ColourOfRow colourOfRow) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      const auto code = static_cast<std::uint8_t>(bytes[k]);
      for (int row = 0; row < 16; ++row) {
        const std::uint8_t bits = font[static_cast<std::size_t>(2 + 16 * code + row)];
        for (int column = 0; column < 8; ++column) {
          if ((bits & (0x80 >> column)) == 0) continue;
          const int px = x + (static_cast<int>(k) * 8 + column) * scale;
          box(px, y + row * scale, px + scale - 1, y + row * scale + scale - 1, colourOfRow(row));
        }
      }
    }
  }
};

void setColour(Palette8& palette, int index, int r, int g, int b) {
  palette[static_cast<std::size_t>(3 * index)] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
  palette[static_cast<std::size_t>(3 * index + 1)] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
  palette[static_cast<std::size_t>(3 * index + 2)] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
}

int mix(int from, int to, int step, int steps) { return from + (to - from) * step / (steps - 1); }

// ---- The background ----

// Colours 0 to 4 are the reader's: 0 the text background, 1 the pointer's inside, 2 a
// link, 3 text without a link, 4 the selected link. The picture itself keeps away from
// 2 to 4, which fade with the text at every page change.
enum BackgroundColour : std::uint8_t {
  kTextBackground = 0,
  kPanel = 5,
  kButtonBar = 6,
  kButtonLight = 7,
  kButtonShadow = 8,
  kButtonFace = 9,
  kIcon = 10,
  kCaption = 11,
  kTitleShadow = 12,
  kRule = 13,
  kSkyFirst = 16,     // 64 colours: the title band, top to bottom
  kLetterFirst = 80,  // 16 colours: the title's letters, top to bottom
};

Palette8 backgroundPalette() {
  Palette8 palette{};
  setColour(palette, kTextBackground, 8, 12, 40);
  setColour(palette, 1, 255, 255, 255);
  setColour(palette, 2, 110, 200, 255);
  setColour(palette, 3, 200, 204, 216);
  setColour(palette, 4, 255, 214, 64);
  setColour(palette, kPanel, 18, 24, 58);
  setColour(palette, kButtonBar, 28, 36, 80);
  setColour(palette, kButtonLight, 120, 140, 210);
  setColour(palette, kButtonShadow, 8, 10, 28);
  setColour(palette, kButtonFace, 56, 72, 140);
  setColour(palette, kIcon, 244, 244, 252);
  setColour(palette, kCaption, 150, 162, 210);
  setColour(palette, kTitleShadow, 4, 4, 16);
  setColour(palette, kRule, 64, 84, 160);
  for (int i = 0; i < 64; ++i)
    setColour(palette, kSkyFirst + i, mix(70, 10, i, 64), mix(24, 18, i, 64), mix(110, 56, i, 64));
  for (int i = 0; i < 16; ++i)
    setColour(palette, kLetterFirst + i, mix(255, 236, i, 16), mix(232, 110, i, 16), mix(140, 36, i, 16));
  return palette;
}

void drawButton(Picture& picture, int x1, int x2, int which) {
  const int y1 = 439, y2 = 479;
  picture.box(x1, y1, x2, y2, kButtonFace);
  picture.box(x1, y1, x2, y1 + 1, kButtonLight);
  picture.box(x1, y1, x1 + 1, y2, kButtonLight);
  picture.box(x1, y2 - 1, x2, y2, kButtonShadow);
  picture.box(x2 - 1, y1, x2, y2, kButtonShadow);
  const double cx = x1 + 19, cy = 459;
  switch (which) {
    case 0:  // home: a house with a door
      picture.triangle(cx, cy - 13, cx - 12, cy - 2, cx + 12, cy - 2, kIcon);
      picture.box(static_cast<int>(cx) - 8, static_cast<int>(cy) - 2, static_cast<int>(cx) + 8,
                  static_cast<int>(cy) + 11, kIcon);
      picture.box(static_cast<int>(cx) - 2, static_cast<int>(cy) + 3, static_cast<int>(cx) + 2,
                  static_cast<int>(cy) + 11, kButtonFace);
      break;
    case 1:  // back: an arrow to the left
      picture.triangle(cx - 12, cy, cx + 1, cy - 11, cx + 1, cy + 11, kIcon);
      picture.box(static_cast<int>(cx), static_cast<int>(cy) - 4, static_cast<int>(cx) + 11, static_cast<int>(cy) + 4,
                  kIcon);
      break;
    case 2:  // next: an arrow to the right
      picture.triangle(cx + 12, cy, cx - 1, cy - 11, cx - 1, cy + 11, kIcon);
      picture.box(static_cast<int>(cx) - 11, static_cast<int>(cy) - 4, static_cast<int>(cx), static_cast<int>(cy) + 4,
                  kIcon);
      break;
    default:  // quit: a cross
      picture.line(cx - 10, cy - 10, cx + 10, cy + 10, 5, kIcon);
      picture.line(cx + 10, cy - 10, cx - 10, cy + 10, 5, kIcon);
      break;
  }
}

std::vector<std::uint8_t> makeBackground(const gfx::FontRecord& font) {
  Picture picture;
  // The title band, above the text area.
  for (int y = 0; y < 100; ++y) picture.box(0, y, kWidth - 1, y, static_cast<std::uint8_t>(kSkyFirst + y * 64 / 100));
  const std::string title = "SOLMIRADA";
  const int titleX = (kWidth - static_cast<int>(title.size()) * 32) / 2;
  picture.text(font, title, titleX + 3, 6, 4, [](int) { return kTitleShadow; });
  picture.text(font, title, titleX, 3, 4, [](int row) { return static_cast<std::uint8_t>(kLetterFirst + row); });
  const std::string subtitle = "the demo issue: a magazine about itself";
  picture.text(font, subtitle, (kWidth - static_cast<int>(subtitle.size()) * 8) / 2, 78, 1,
               [](int) { return kCaption; });
  picture.box(0, 98, kWidth - 1, 99, kRule);

  // The text area stays in the text background; below it, the frame of the position bar.
  picture.box(0, 391, kWidth - 1, 438, kPanel);
  picture.box(0, 391, kWidth - 1, 391, kRule);
  picture.frame(4, 414, 635, 423, kRule);
  picture.box(5, 415, 634, 422, kTextBackground);

  // The button bar: home, back and next at the left, quit at the right.
  picture.box(0, 439, kWidth - 1, kHeight - 1, kButtonBar);
  drawButton(picture, 0, 38, 0);
  drawButton(picture, 42, 80, 1);
  drawButton(picture, 84, 122, 2);
  drawButton(picture, 601, 639, 3);
  const std::string caption = "arrows: choose and turn  Enter: follow  Esc: back";
  picture.text(font, caption, 123 + (478 - static_cast<int>(caption.size()) * 8) / 2, 451, 1,
               [](int) { return kCaption; });
  return gfx::encodePcx(kWidth, kHeight, picture.pixels, backgroundPalette());
}

// ---- The pictures ----

std::vector<std::uint8_t> makePlasma() {
  Palette8 palette{};
  constexpr double kTau = 2 * std::numbers::pi;
  for (int i = 0; i < 256; ++i) {
    const double a = kTau * i / 256;
    setColour(palette, i, static_cast<int>(128 + 127 * std::sin(a)),
              static_cast<int>(128 + 127 * std::sin(a + kTau / 3)),
              static_cast<int>(128 + 127 * std::sin(a + 2 * kTau / 3)));
  }
  Picture picture;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double v = std::sin(x / 37.0) + std::sin(y / 23.0) + std::sin((x + y) / 41.0) +
                       std::sin(std::hypot(x - 320.0, y - 240.0) / 19.0);
      picture.set(x, y, static_cast<std::uint8_t>(static_cast<int>((v + 4) * 32) & 0xFF));
    }
  }
  return gfx::encodePcx(kWidth, kHeight, picture.pixels, palette);
}

std::vector<std::uint8_t> makeFractal() {
  Palette8 palette{};  // colour 0, black, is the set itself
  constexpr double kTau = 2 * std::numbers::pi;
  for (int i = 1; i < 256; ++i) {
    // A cosine palette that runs through its colours five times, dark blue to gold.
    const double t = i / 51.0;
    setColour(palette, i, static_cast<int>(255 * (0.5 + 0.5 * std::cos(kTau * (t + 0.50)))),
              static_cast<int>(255 * (0.5 + 0.5 * std::cos(kTau * (t + 0.60)))),
              static_cast<int>(255 * (0.5 + 0.5 * std::cos(kTau * (t + 0.75)))));
  }
  Picture picture;
  constexpr int kIterations = 255;
  const double scale = 3.3 / kWidth;
  constexpr int kCentreX = kWidth / 2;  // the pixel at the centre, a whole number
  constexpr int kCentreY = kHeight / 2;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double cr = -0.65 + (x - kCentreX) * scale, ci = (y - kCentreY) * scale;
      double zr = 0, zi = 0;
      int n = 0;
      while (n < kIterations && zr * zr + zi * zi <= 4) {
        const double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        ++n;
      }
      picture.set(x, y, n == kIterations ? 0 : static_cast<std::uint8_t>(1 + (n * 2) % 255));
    }
  }
  return gfx::encodePcx(kWidth, kHeight, picture.pixels, palette);
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string unifont = "/usr/share/unifont/unifont.hex";
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if ((word == "--unifont" || word == "-o") && i + 1 < argc) {
      (word == "-o" ? folder : unifont) = argv[++i];
    } else {
      std::cerr << "usage: mkdemo [--unifont FILE.hex] -o FOLDER\n";
      return 2;
    }
  }
  if (folder.empty()) {
    std::cerr << "usage: mkdemo [--unifont FILE.hex] -o FOLDER\n";
    return 2;
  }
  try {
    const gfx::FontRecord font = makeFont(readUnifont(unifont));
    fs::create_directories(fs::path(folder) / "pictures");
    writeFile(fs::path(folder) / "font.txt", sldtool::formatGlyphFile(font));
    writeFile(fs::path(folder) / "background.pcx", makeBackground(font));
    writeFile(fs::path(folder) / "pictures" / "plasma.pcx", makePlasma());
    writeFile(fs::path(folder) / "pictures" / "fractal.pcx", makeFractal());
  } catch (const std::exception& error) {
    std::cerr << "mkdemo: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
