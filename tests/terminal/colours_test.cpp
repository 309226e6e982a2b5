// The page's colours on terminals of 8, 16 and 256 colours: the nearest the terminal has,
// by its colours' usual values (the page numbers its colours in another order than a
// terminal: 1 is blue on the page, red on a terminal).
#include <gtest/gtest.h>

#include "terminal/colours.h"

namespace {

// The page's default text colours.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kBlue = 0xFF0000AA;
constexpr uint32_t kRed = 0xFFAA0000;
constexpr uint32_t kBrown = 0xFFAA5500;
constexpr uint32_t kLightGrey = 0xFFAAAAAA;
constexpr uint32_t kDarkGrey = 0xFF555555;
constexpr uint32_t kLightBlue = 0xFF5555FF;
constexpr uint32_t kYellow = 0xFFFFFF55;
constexpr uint32_t kWhite = 0xFFFFFFFF;

TEST(TerminalColours, EachPageColourGoesToTheNearestTerminalColour) {
  const struct {
    uint32_t colour;
    int colours;
    int expected;
  } rows[] = {
      {kBlack, 256, 16},       {kBlue, 256, 19},        {kRed, 256, 124},
      {kBrown, 256, 130},      {kLightGrey, 256, 248},  {kDarkGrey, 256, 240},
      {kLightBlue, 256, 63},   {kYellow, 256, 227},     {kWhite, 256, 231},
      {kBlack, 16, 0},         {kBlue, 16, 4},          {kRed, 16, 1},
      {kBrown, 16, 3},         {kLightGrey, 16, 7},     {kDarkGrey, 16, 8},
      {kLightBlue, 16, 12},    {kYellow, 16, 11},       {kWhite, 16, 15},
      {kWhite, 88, 15},        {kBlue, 8, 4},           {kRed, 8, 1},
      {kLightGrey, 8, 7},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(terminal::nearest_colour(row.colour, row.colours), row.expected)
        << std::hex << row.colour << std::dec << " on " << row.colours << " colours";
  }
}

TEST(TerminalColours, AMonochromeTerminalGetsNoColour) {
  EXPECT_EQ(terminal::nearest_colour(kWhite, 2), -1);
  EXPECT_EQ(terminal::nearest_colour(kWhite, 0), -1);
}

}  // namespace
