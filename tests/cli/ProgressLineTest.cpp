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
    
}

// One redraw a byte would flood a terminal: between the first and the last byte the line is
// redrawn at most every tenth of a second.
TEST_F(ProgressLineTest, RedrawsAtMostTenTimesASecondButAlwaysShowsTheEnd) {
    Line.Start("CodeMemory", 1000);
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
    Line.Start("CodeMemory", 20);
    Line.SetMaximum(10);  // a verify of the code memory counts words
    Line.SetPosition(4);
    Line.SetPosition(0);  // a difference: the verify sets the bar back and stops
    Line.Start("DataMemory", 4);
    Line.SetMaximum(4);
    Line.SetPosition(3);  // a read ends at its last index
    Line.Finish();
    Line.Finish();  // nothing left to end
    const std::string text = Terminal.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find("CodeMemory  40%  8/20 bytes"), std::string::npos) << text;
    EXPECT_EQ(text.find("CodeMemory   0%"), std::string::npos) << text;
    EXPECT_NE(text.find("DataMemory 100%  4/4 bytes"), std::string::npos) << text;
    EXPECT_LT(text.find("CodeMemory"), text.find('\n'));
    EXPECT_GT(text.find("DataMemory"), text.find('\n'));
}

TEST_F(ProgressLineTest, AShorterStateBlanksOutTheRestOfTheLongerOne) {
    Line.Start("CodeMemory", 1000);
    Line.SetMaximum(1000);
    Now += 1ms;
    Line.SetPosition(500);  // 500000 B/s
    Now += 200s;
    Line.SetPosition(501);  // 2 B/s: five characters fewer
    const std::string text = Terminal.str();
    const std::size_t second = text.rfind('\r');
    const std::size_t first = text.rfind('\r', second - 1);
    EXPECT_EQ(text.substr(first + 1, second - first - 1), "CodeMemory  50%  500/1000 bytes  500000 B/s  0:00");
    EXPECT_EQ(text.substr(second + 1), "CodeMemory  50%  501/1000 bytes  2 B/s  3:20     ");
}

// Until the routine sets its maximum there is nothing to show: no line "0/0".
TEST_F(ProgressLineTest, NothingIsShownBeforeTheMaximumOrForAnUnusedMemory) {
    Line.Start("CodeMemory", 1024);
    Line.SetPosition(0);
    Line.Start("DataMemory", 0);
    Line.Finish();
    EXPECT_EQ(Terminal.str(), "");
}

}  // namespace
