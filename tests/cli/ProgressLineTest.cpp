#include <gtest/gtest.h>

#include <sstream>

#include "cli/ProgressLine.h"

namespace {

using namespace std::chrono_literals;

class ProgressLineTest : public ::testing::Test {
protected:
    std::ostringstream Terminal;
    std::chrono::steady_clock::time_point Now{};
    ProgressLine Line{Terminal, [this] { return Now; }};

    int Redraws() const {
        const std::string text = Terminal.str();
        return static_cast<int>(std::count(text.begin(), text.end(), '\r'));
    }
};

TEST_F(ProgressLineTest, FormatShowsMemoryPercentRateAndElapsedTime) {
    EXPECT_EQ(ProgressLine::Format("CodeMemory", 512, 1024, 2s), "CodeMemory  50%  512/1024 bytes  256 B/s  0:02");
    EXPECT_EQ(ProgressLine::Format("DataMemory", 64, 64, 75s), "DataMemory 100%  64/64 bytes  0 B/s  1:15");
    EXPECT_EQ(ProgressLine::Format("DataMemory", 0, 0, 0s), "DataMemory   0%  0/0 bytes  0 B/s  0:00");
}

// One redraw a byte would flood a terminal: between the first and the last byte the line is
// redrawn at most every tenth of a second.
TEST_F(ProgressLineTest, RedrawsAtMostTenTimesASecondButAlwaysShowsTheEnd) {
    Line.Start("CodeMemory");
    Line.SetMaximum(1000);
    for (int position = 1; position < 1000; ++position) {
        Now += 1ms;  // a byte a millisecond: one second for the whole memory
        Line.SetPosition(position);
    }
    EXPECT_GE(Redraws(), 9);
    EXPECT_LE(Redraws(), 11);
    Now += 1ms;
    Line.SetPosition(1000);
    Line.Finish();
    EXPECT_LE(Redraws(), 12);  // the last state is not drawn twice
    const std::string text = Terminal.str();
    EXPECT_NE(text.find("\rCodeMemory 100%  1000/1000 bytes  1000 B/s  0:01"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(ProgressLineTest, EachMemoryEndsOnItsOwnLine) {
    Line.Start("CodeMemory");
    Line.SetMaximum(10);
    Line.SetPosition(4);  // stopped early, as a verify does at a difference
    Line.Start("DataMemory");
    Line.SetMaximum(4);
    Line.SetPosition(4);
    Line.Finish();
    Line.Finish();  // nothing left to end
    const std::string text = Terminal.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find("CodeMemory  40%"), std::string::npos);
    EXPECT_LT(text.find("CodeMemory"), text.find('\n'));
    EXPECT_GT(text.find("DataMemory"), text.find('\n'));
}

TEST_F(ProgressLineTest, AShorterLineBlanksOutTheRestOfTheLongerOne) {
    Line.Start("DataMemory");
    Line.SetMaximum(100000);
    Line.SetPosition(100000);
    Now += 1s;
    const std::size_t longer = Terminal.str().size();
    Line.Start("X");  // ends the first line
    Line.SetMaximum(1);
    Line.SetPosition(1);
    const std::string second = Terminal.str().substr(longer + 1);  // after the newline
    EXPECT_GE(second.size(), std::string("\rDataMemory 100%  100000/100000 bytes  0 B/s  0:00").size());
}

}  // namespace
