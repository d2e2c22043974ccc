#pragma once
// A practice store in a scratch folder, with pupils who answered questions: the records the
// teacher's pages are shown from.
#include <gtest/gtest.h>

#include <QDateTime>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "practice/Store.h"
#include "sheetgen/PracticeSheet.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"

class BookFixture : public testing::Test {
 protected:
  testsupport::ScratchDir dir{"book"};
  practice::Store store;
  QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);

  void SetUp() override {
    testsupport::application();
    ASSERT_TRUE(store.open(dir / "practice.db")) << store.problem().toStdString();
    store.setClock([this] { return now; });
  }

  std::int64_t pupil(const char* name) {
    const auto p = store.addPupil(QString::fromUtf8(name));
    EXPECT_TRUE(p) << store.problem().toStdString();
    return p ? p->id : 0;
  }

  // A finished practice of `pupil` a day after the one before: each question (as shown, "12+7=")
  // with the answer given; its right answer is the answer key's.
  std::int64_t practise(std::int64_t pupil, const std::vector<std::pair<QString, QString>>& qa,
                        double seconds = 60) {
    now = now.addDays(1);
    practice::Options options;
    options.count = static_cast<int>(qa.size());
    const auto id = store.beginPractice(pupil, practice::Kind::Draw, options);
    EXPECT_TRUE(id) << store.problem().toStdString();
    if (!id) return 0;
    const auto shown = [](const QString& q) {
      return practice::Store::Shown{q, sheetgen::AnswerOf(platform::qStringToGbk(q))};
    };
    EXPECT_TRUE(store.questionShown(*id, 1, qa[0].first, shown(qa[0].first).expected));
    for (std::size_t i = 0; i < qa.size(); ++i) {
      std::optional<practice::Store::Shown> next;
      if (i + 1 < qa.size()) next = shown(qa[i + 1].first);
      EXPECT_TRUE(store.answerGiven(*id, static_cast<int>(i + 1), qa[i].second,
                                    seconds / static_cast<double>(qa.size()), next))
          << store.problem().toStdString();
    }
    EXPECT_TRUE(store.finishPractice(*id, seconds));
    return *id;
  }
};
