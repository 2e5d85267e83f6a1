// Writes the browser test's fixture magazine: a contents page with links to a chain of two
// pages and to a picture, and a closing screen in every colour with the whole code page.
#include <cstdio>
#include <string>

#include "tests/support/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fixture OUTPUT\n");
    return 2;
  }
  fixtures::Magazine magazine;
  pages::PageRecord contents = fixtures::textPage();
  fixtures::setItem(contents, 0, "FIXTURE CONTENTS");
  fixtures::setItem(contents, 2, "A chain of two pages", 1);
  fixtures::setItem(contents, 3, "A picture", 3);
  fixtures::setItem(contents, 5, "The chain's end", 2);
  fixtures::setItem(contents, 18, "Right column, no link");
  fixtures::setItem(contents, 20, "Right column link", 2);
  pages::PageRecord first = fixtures::textPage(1, 2, 0, 2);
  fixtures::setItem(first, 0, "FIRST OF TWO");
  fixtures::setItem(first, 1, "Back to the contents", -1);
  pages::PageRecord second = fixtures::textPage(2, 2, 1, 0);
  fixtures::setItem(second, 0, "SECOND OF TWO");
  magazine.pages = {contents, first, second, fixtures::picturePage(1)};
  magazine.pictures.push_back(fixtures::testPicture(320, 200, 7));

  // Every character but the console's control bytes (bell, backspace, line feed, carriage
  // return), in attributes that run through the 16 colours, the 8 backgrounds and blinking.
  magazine.closing.clear();
  int character = 0;
  for (int cell = 0; cell < 80 * 23; ++cell) {
    do {
      character = (character + 1) % 256;
    } while (character == 7 || character == 8 || character == 10 || character == 13);
    magazine.closing.push_back(static_cast<std::uint8_t>(character));
    magazine.closing.push_back(static_cast<std::uint8_t>((cell / 7) % 256));
  }

  const std::vector<std::uint8_t> archive = magazine.build();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(archive.data(), 1, archive.size(), out) != archive.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "make_fixture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
