// The command line of morvia-practice: what a good line asks for (the operations in any spelling,
// as the four in their order) and what a start keeps of the pupil's own options.
#include <gtest/gtest.h>

#include "practicewindow/CommandLine.h"

using practicewindow::parseCommandLine;

TEST(CommandLine, GoodLinesAskForWhatTheySay) {
  const struct {
    QStringList args;
    QString ops;  // empty: not given
    int count;    // 0: not given
    bool mistakes;
  } cases[] = {
      {{"--pupil", "小明"}, "", 0, false},
      {{"--pupil", "小明", "--ops", "除加"}, "加除", 0, false},
      {{"--ops", "+x/-", "--pupil", "小明"}, "加减乘除", 0, false},
      {{"--pupil", "小明", "--ops", "乘乘×*"}, "乘", 0, false},
      {{"--pupil", " 小明 ", "--count", "100", "--mistakes"}, "", 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const auto line = parseCommandLine(c.args);
    ASSERT_TRUE(line.error.isEmpty()) << line.error.toStdString();
    ASSERT_TRUE(line.start);
    EXPECT_EQ(line.start->pupil, QStringLiteral("小明"));
    EXPECT_EQ(line.start->ops.value_or(QString()), c.ops);
    EXPECT_EQ(line.start->count.value_or(0), c.count);
    EXPECT_EQ(line.start->mistakes, c.mistakes);
  }
  EXPECT_FALSE(parseCommandLine({}).start);  // the window opens on its pupils
  EXPECT_TRUE(parseCommandLine({}).error.isEmpty());
}

TEST(CommandLine, AStartKeepsThePupilsOtherOptions) {
  practice::Options own;
  own.count = 50;
  own.operands = 3;
  own.range = 500;
  own.ops = QStringLiteral("乘除");
  own.feedbackAtOnce = false;
  const auto line = parseCommandLine({"--pupil", "小明", "--range", "20", "--ops", "加"});
  ASSERT_TRUE(line.start);
  const practice::Options o = line.start->applyTo(own);
  EXPECT_EQ(o.count, 50);
  EXPECT_EQ(o.operands, 3);
  EXPECT_EQ(o.range, 20);
  EXPECT_EQ(o.ops, QStringLiteral("加"));
  EXPECT_FALSE(o.feedbackAtOnce);
}
