// The output of an outside program taken in as it arrives: lines, the counter at column 68, and
// the details the trouble dialog shows.
#include "run/tool_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tiltdesk {
namespace {

// A flash tool's line: text, then the counter field from column 68 on.
std::string CounterLine(const std::string& field) {
  std::string line = "romburn: writing";
  line.resize(68, ' ');
  return line + field + "\n";
}

TEST(ToolOutput, LinesEndAtAnyLineEndAndSurviveAnyCut) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  } cases[] = {
      {{"one\ntwo\n"}, {"one", "two"}},
      {{"one\r\ntwo\r\n"}, {"one", "two"}},
      {{"one\r", "\ntwo\r"}, {"one", "two"}},  // a CR LF pair cut between two reads
      {{"progress 1\rprogress 2\r"}, {"progress 1", "progress 2"}},
      {{"wh", "ole li", "ne", "\n"}, {"whole line"}},
      {{"trailing   \t\n\n   \nno end"}, {"trailing", "no end"}},  // blank lines go; Finish ends
  };
  for (const Case& c : cases) {
    ToolOutput out;
    for (const std::string& piece : c.pieces) out.Take(piece);
    out.Finish();
    EXPECT_EQ(out.LastLines(100), c.lines) << c.pieces[0];
  }
}

TEST(ToolOutput, TheBarFollowsTheLastCounterRead) {
  struct Case {
    std::vector<std::string> fields;  // counter fields of successive lines
    int percent;
  } cases[] = {
      {{}, -1},
      {{"    2000", "     500"}, 75},
      {{"    2000", "       0"}, 100},
      {{"       0", "     400", "     100"}, 75},  // a first 0 gives no scale
      {{"     400", "     800"}, 0},               // above the first: no progress, not a wrap
      {{"     400", "7"}, 0},                      // a lone digit is not trusted
      {{"     400", " 7"}, 98},                    // a blank before it takes two columns
      {{"     400", "  text"}, 0},
      {{"4294967295", "99999999999"}, 0},  // beyond 32 bits reads as the largest
  };
  for (const Case& c : cases) {
    ToolOutput out;
    for (const std::string& field : c.fields) out.Take(CounterLine(field));
    EXPECT_EQ(out.Percent(), c.percent) << (c.fields.empty() ? "" : c.fields.back());
  }
  // A line still being written counts only once it is whole.
  ToolOutput out;
  out.Take(CounterLine("     400") + CounterLine("       0").substr(0, 76));
  EXPECT_EQ(out.Percent(), 0);
  out.Finish();
  EXPECT_EQ(out.Percent(), 100);
}

TEST(ToolOutput, DetailsHoldTheLastWholeLinesThatFitAndAlwaysTheLastOne) {
  // 200 lines of 100 characters: two fit an entry, so the details hold the last sixteen.
  ToolOutput many;
  for (int i = 0; i < 200; ++i) {
    std::string line = "line " + std::to_string(i);
    line.resize(100, '.');
    many.Take(line + "\n");
  }
  std::array<std::string, 8> details = many.Details();
  for (size_t i = 0; i < details.size(); ++i) {
    const std::string first = "line " + std::to_string(184 + 2 * i);
    EXPECT_EQ(details[i].rfind(first, 0), 0u) << details[i];
    EXPECT_EQ(details[i].size(), 202u) << i;
  }

  // A line longer than an entry keeps its beginning; a short last line stays last.
  ToolOutput longLine;
  longLine.Take("error: " + std::string(400, 'x') + "\nromburn: flash write error");
  longLine.Finish();
  details = longLine.Details();
  EXPECT_EQ(details[0], "error: " + std::string(248, 'x'));
  EXPECT_EQ(details[1], "romburn: flash write error");
  for (size_t i = 2; i < details.size(); ++i) EXPECT_EQ(details[i], "");

  // Eight short lines or fewer: one an entry, so nothing is packed that could stand alone.
  ToolOutput few;
  few.Take("one\ntwo\nthree\n");
  EXPECT_EQ(few.Details(), (std::array<std::string, 8>{"one", "two", "three"}));
  ToolOutput nine;
  nine.Take("1\n2\n3\n4\n5\n6\n7\n8\n9\n");
  EXPECT_EQ(nine.Details(),
            (std::array<std::string, 8>{"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9"}));

  ToolOutput nothing;
  nothing.Take("  \n\r\n");
  nothing.Finish();
  EXPECT_TRUE(nothing.Empty());
  for (const std::string& entry : nothing.Details()) EXPECT_EQ(entry, "");
}

}  // namespace
}  // namespace tiltdesk
