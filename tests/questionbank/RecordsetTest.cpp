/*
 * Exercises Recordset over a real database built by the DbTest fixture. The fixture records every
 * SQL text that is sent, which lets the tests check both the query strings and when statements
 * actually run. SetUp fills t25, t4 and t3 with rows q1… and creates an empty table before binding
 * the recordset. The tests cover query building, counting, cursor moves with their sentinel
 * indexes -1 and -2, typed field access, getTable, and GBK/UTF-8 conversion.
 */
#include "platform/CodePage.h"
#include "tests/questionbank/DbFixture.h"

using namespace questionbank;

class RecordsetTest : public DbTest {
 protected:
  Database db;
  Recordset rs;
  void SetUp() override {
    DbTest::SetUp();
    ASSERT_TRUE(db.create(path("r.db")));
    fillTable(db, "t25", 25);
    fillTable(db, "t4", 4);
    fillTable(db, "t3", 3);
    ASSERT_TRUE(db.createTable("empty", "id", "data text"));
    rs.bind(db);
  }
  void TearDown() override {
    // The recordset is closed before the database it is bound to.
    rs.close();
    db.close();
    DbTest::TearDown();
  }
};

TEST_F(RecordsetTest, SelectTextsAndCounts) {
  sent.clear();
  ASSERT_NE(rs.select("t25"), nullptr);
  EXPECT_EQ(sent.back(), "select * from t25;");
  rs.select("t25", std::nullopt, std::string("id>3"));
  EXPECT_EQ(sent.back(), "select * from t25 where id>3;");
  sent.clear();
  EXPECT_EQ(rs.recordCount(), 22);
  // The count query repeats the table and where clause but drops everything after them, and keeps
  // the double space.
  EXPECT_EQ(sent, std::vector<std::string>{"select count(*)  from t25 where id>3;"});
  rs.select("t25", std::string("data"), std::string("id>0"), std::string("data"), std::string("id"),
            std::string("5"), std::string("2"));
  EXPECT_EQ(sent.back(),
            "select data from t25 where id>0 group by data order by id limit 5 offset 2;");
  // The draw's query.
  rs.select("t25", std::nullopt, std::nullopt, std::nullopt, std::string("RANDOM()"),
            std::string("10"));
  EXPECT_EQ(sent.back(), "select * from t25 order by RANDOM() limit 10;");
  // When the select has a limit, the count is the smaller of the row count and the limit: 25 rows
  // with limit 10 give 10, and t4's 4 rows give 4.
  EXPECT_EQ(rs.recordCount(), 10);
  EXPECT_EQ(rs.recordCount(), -1);  // only the first count after a select counts
  rs.select("t4", std::nullopt, std::nullopt, std::nullopt, std::string("RANDOM()"),
            std::string("10"));
  EXPECT_EQ(rs.recordCount(), 4);
  // A bad table: no statement, and the count query's own outcome.
  EXPECT_EQ(rs.select("nosuch"), nullptr);
  EXPECT_EQ(rs.rowIndex(), -1);
  EXPECT_EQ(rs.recordCount(), -1);
  EXPECT_TRUE(rs.exists("t4", "data='q2'"));
  EXPECT_FALSE(rs.exists("t4", "data='q9'"));
  EXPECT_EQ(rs.countTable("t3"), 3);
  EXPECT_EQ(rs.countTable("nosuch"), -1);
}

TEST_F(RecordsetTest, CursorWalksPastTheEndAndStartsOver) {
  ASSERT_NE(rs.select("t3"), nullptr);
  EXPECT_EQ(rs.rowIndex(), 0);
  EXPECT_EQ(rs.text("data"), "q1");
  sent.clear();
  EXPECT_TRUE(rs.moveNext());
  EXPECT_TRUE(rs.moveNext());
  EXPECT_EQ(rs.text("data"), "q3");
  // Stepping forward counts the rows once on the fly, but never re-executes the select.
  EXPECT_EQ(sent, std::vector<std::string>{"select count(*)  from t3;"});  // counted, not rerun
  EXPECT_FALSE(rs.moveNext());
  // Stepping past the last row gives -2, meaning after last. One more step gives -1, meaning
  // before first. Neither move sends any SQL.
  EXPECT_EQ(rs.rowIndex(), -2);
  EXPECT_TRUE(rs.isAfterLast());
  EXPECT_EQ(rs.text("data"), "");
  EXPECT_FALSE(rs.moveNext());
  EXPECT_EQ(rs.rowIndex(), -1);
  EXPECT_TRUE(rs.isBeforeFirst());
  EXPECT_EQ(rs.text("data"), "");
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_TRUE(rs.moveNext());  // the reset statement runs anew from its first row
  EXPECT_EQ(rs.rowIndex(), 0);
  EXPECT_EQ(rs.text("data"), "q1");
  EXPECT_EQ(lastSent(), "select * from t3;");
  sent.clear();
  EXPECT_TRUE(rs.moveTo(2));
  EXPECT_TRUE(sent.empty());
  // The statement only runs forward, so reaching row 1 means running the select again and stepping
  // to that row.
  EXPECT_TRUE(rs.movePrevious());  // backwards: from the top again
  EXPECT_EQ(sent, std::vector<std::string>{"select * from t3;"});
  EXPECT_EQ(rs.text("data"), "q2");
  EXPECT_TRUE(rs.moveTo(1));  // to the current row: nothing to step
  EXPECT_TRUE(rs.moveFirst());
  EXPECT_FALSE(rs.movePrevious());
  EXPECT_EQ(rs.rowIndex(), -1);
  EXPECT_TRUE(rs.moveLast());
  EXPECT_EQ(rs.text("data"), "q3");
}

TEST_F(RecordsetTest, MoveLastNeedsACountAndEmptyResultsStayBeforeFirst) {
  ASSERT_NE(rs.select("t3"), nullptr);
  // moveLast aims at count-1 using the cached count and does not count by itself.
  EXPECT_FALSE(rs.moveLast());  // count is -1 until counted: asks for row -2
  EXPECT_EQ(rs.rowIndex(), -1);
  ASSERT_NE(rs.select("t3"), nullptr);
  EXPECT_EQ(rs.recordCount(), 3);
  EXPECT_TRUE(rs.moveLast());
  EXPECT_EQ(rs.rowIndex(), 2);

  ASSERT_NE(rs.select("empty"), nullptr);
  EXPECT_EQ(rs.rowIndex(), -1);
  // On an empty result, moveFirst fails into the after-last state, and the next moveNext wraps
  // back to before first.
  EXPECT_FALSE(rs.moveFirst());
  EXPECT_EQ(rs.rowIndex(), -2);
  EXPECT_FALSE(rs.moveNext());
  EXPECT_EQ(rs.rowIndex(), -1);
}

TEST_F(RecordsetTest, FieldsByNameAndNumber) {
  ASSERT_TRUE(
      db.execute("create table f(id integer, n text, b Blob, l blob); "
                 "insert into f values(7, NULL, x'00ff10', 'lower');"
                 "insert into f values(8, 'ab' || char(128512) || 'cd', x'01', x'02');"));
  ASSERT_NE(rs.select("f"), nullptr);
  EXPECT_EQ(rs.integer("id"), 7);
  EXPECT_EQ(rs.integerAsReal("id"), 7.0);
  EXPECT_EQ(rs.text("n"), "");        // NULL
  EXPECT_EQ(rs.text("missing"), "");  // no such column
  EXPECT_EQ(rs.integer("missing"), 0);
  EXPECT_EQ(rs.blob("b"), (Bytes{0x00, 0xFF, 0x10}));
  EXPECT_EQ(rs.columnIndex("b"), 2);
  EXPECT_EQ(rs.columnIndex("B"), -1);  // case-sensitive
  EXPECT_EQ(rs.columnName(1), "n");
  // The declared column type is returned with its letter case unchanged.
  EXPECT_EQ(rs.columnType(2), "Blob");
  EXPECT_EQ(rs.columnCount(), 4);
  EXPECT_EQ(rs.columnBytes(2), 3);
  // "Blob" holds bytes; "blob" in other letter case holds text.
  EXPECT_EQ(std::get<Bytes>(rs.value("b")), (Bytes{0x00, 0xFF, 0x10}));
  EXPECT_EQ(std::get<std::string>(rs.value("l")), "lower");
  EXPECT_EQ(std::get<std::string>(rs.value("", 3)), "lower");
  EXPECT_EQ(std::get<std::int32_t>(rs.value("missing")), 0);
  FieldValue v = std::string("untouched");
  // On failure the target keeps its old value and type; on success an integer is written as text
  // into a string target.
  EXPECT_FALSE(rs.valueInto("missing", -1, v));
  EXPECT_EQ(std::get<std::string>(v), "untouched");
  EXPECT_TRUE(rs.valueInto("id", -1, v));
  EXPECT_EQ(std::get<std::string>(v), "7");
  ASSERT_TRUE(rs.moveNext());
  // Text is converted to GBK on the way out, and the conversion stops at the first character with
  // no GBK form.
  EXPECT_EQ(rs.text("n"), "ab");  // a character without a GBK form ends the text
  rs.close();
  EXPECT_FALSE(rs.isOpen());
  EXPECT_EQ(rs.text("id"), "");
  EXPECT_EQ(std::get<std::int32_t>(rs.value("id")), 0);

  ASSERT_NE(rs.select("t3", std::string("count(*)")), nullptr);
  // An expression column has no declared type, and it reports as "text".
  EXPECT_EQ(rs.columnType(0), "text");
}

TEST_F(RecordsetTest, GetTableCountsTheHeaderRow) {
  int rows = -5, cols = -5;
  std::vector<std::vector<std::string>> table{{"stale"}};
  ASSERT_TRUE(rs.getTable("select id, data, NULL as z from t3 where id<3", rows, cols, table));
  // rows includes the header row: 2 data rows plus the names row give 3.
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(table[0], (std::vector<std::string>{"id", "data", "z"}));
  EXPECT_EQ(table[2], (std::vector<std::string>{"2", "q2", ""}));
  ASSERT_TRUE(rs.getTable("select * from empty", rows, cols, table));
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);
  // A result with no rows reports 0 columns and clears the output. A failed query also leaves the
  // output cleared.
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(rs.getTable("select from nowhere", rows, cols, table));
  EXPECT_TRUE(table.empty());
}

TEST_F(RecordsetTest, GbkTextsCrossAsUtf8) {
  const std::string question = platform::gbk("12×3");
  ASSERT_TRUE(db.insert("t4", question));
  ASSERT_NE(rs.select("t4", std::nullopt, "data='" + question + "'"), nullptr);
  // The GBK text written is read back as the same GBK text.
  EXPECT_EQ(rs.text("data"), question);
  int rows = 0, cols = 0;
  std::vector<std::vector<std::string>> table;
  // t4 already held ids 1 to 4, so the new row has id 5.
  ASSERT_TRUE(rs.getTable("select hex(data) from t4 where id=5", rows, cols, table));
  EXPECT_EQ(table[1][0], "3132C39733");  // stored as UTF-8
}

// A text read up to a byte limit stops before the character the limit would split, and says
// whether the field goes on. "12×3" is 31 32 C3 97 33 in UTF-8.
TEST_F(RecordsetTest, ATextReadUpToALimitKeepsWholeCharacters) {
  ASSERT_TRUE(db.insert("empty", platform::gbk("12×3")));
  ASSERT_NE(rs.select("empty"), nullptr);
  struct Case {
    size_t limit;
    const char* text;  // UTF-8
    bool cut;
  };
  const Case cases[] = {{0, "", true},    {2, "12", true},    {3, "12", true},
                        {4, "12×", true}, {5, "12×3", false}, {100, "12×3", false}};
  for (const auto& c : cases) {
    // cut starts at the opposite of the expected value, which proves the call always writes it.
    bool cut = !c.cut;
    EXPECT_EQ(rs.text("data", c.limit, cut), platform::gbk(c.text)) << c.limit;
    EXPECT_EQ(cut, c.cut) << c.limit;
  }
  bool cut = true;
  EXPECT_EQ(rs.text("nosuch", 10, cut), "");
  // For a missing column the text is empty and cut is false.
  EXPECT_FALSE(cut);
}
