#pragma once
// Real SQLCipher files in a scratch folder, and a recorder of the SQL texts sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "questionbank/Database.h"
#include "questionbank/Recordset.h"
#include "tests/support/Run.h"

class DbTest : public testing::Test {
 protected:
  testsupport::ScratchDir dir{"db"};
  std::vector<std::string> sent;

  void SetUp() override {
    questionbank::setStatementObserver([this](const std::string& sql) { sent.push_back(sql); });
  }
  void TearDown() override { questionbank::setStatementObserver(nullptr); }

  std::string path(const std::string& name) const { return dir / name; }

  // A new keyed database at `name` whose connection key is deriveKey(keyText).
  void makeKeyed(questionbank::Database& db, const std::string& name, const std::string& keyText) {
    testsupport::writeFile(path(name), "");
    ASSERT_TRUE(db.open(path(name), keyText, true));
  }

  // A table t(id, data text) with rows "q1" … "qN".
  void fillTable(questionbank::Database& db, const std::string& table, int n) {
    ASSERT_TRUE(db.createTable(table, "id", "data text"));
    ASSERT_TRUE(db.beginTransaction());
    for (int i = 1; i <= n; ++i) ASSERT_TRUE(db.insert(table, "q" + std::to_string(i)));
    ASSERT_TRUE(db.commitTransaction());
  }

  std::string lastSent() const { return sent.empty() ? "" : sent.back(); }
};
