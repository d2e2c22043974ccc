#pragma once
// A family's or a class's practice records: pupils, every practice with every question, and each
// pupil's mistakes book, in one plain SQLite file (practice.db in the user's data folder, mode
// 0600), through the program's SQLite (data.dll, never keyed). Each question is written when it is
// shown and its answer when it is given, each in its own transaction, so a killed program loses at
// most the answer being typed. The schema carries its version in PRAGMA user_version and is
// migrated forward when opened; a file that is damaged, newer, not a file, or not writable is
// never overwritten or deleted: the store says why in words and offers what it can (a newer or
// read-only file is still read).
//
// Texts are UTF-8 QStrings. Times are stored as UTC ISO 8601 texts ("2026-12-13T12:00:00Z").
// No operation throws; a failed one returns false or nothing and sets problem().
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace practice {

// What a pupil practises, remembered per pupil.
struct Options {
  int count = 20;              // 10, 20, 30, 50 or 100 questions
  int operands = 2;            // 2, 3 or 4
  int range = 20;              // 20, 50, 100 or 500
  QString ops = "加";          // any of 加减乘除, in that order
  bool feedbackAtOnce = true;  // right or wrong shown after each answer; else only at the end
};

struct Pupil {
  std::int64_t id = 0;
  QString name;
};

enum class Kind { Draw, Mistakes };  // drawn from the bank, or 练错题

// One question of a practice, as stored.
struct Answer {
  int position = 0;  // 1.. in the practice
  QString question;  // as shown, ending in "="
  QString expected;  // the right answer as the end screen shows it (the answer key's value)
  std::optional<QString> given;  // as typed; nothing until given
  bool right = false;            // meaningful once given
  double seconds = 0;            // from the question shown to its answer
};

// One practice, with its counts.
struct PracticeRecord {
  std::int64_t id = 0;
  std::int64_t pupil = 0;
  QString pupilName;
  QDateTime started;  // UTC
  Kind kind = Kind::Draw;
  Options options;
  int questions = 0;  // shown so far
  int answered = 0;
  int right = 0;
  double seconds = 0;  // 用时: the clock, pauses left out
  bool finished = false;
  // 得分 out of 100: right / questions planned (options.count), rounded.
  int score() const;
  double perMinute() const;  // answered questions per minute of 用时 (0 without time)
};

// A question of a pupil's mistakes book.
struct Mistake {
  QString question;
  QString expected;
  int timesWrong = 0;
  int rightNeeded = 2;  // right answers in later practices still needed to leave the book (1 or 2)
  QDateTime lastWrong;  // UTC
};

// The class view's line for a pupil.
struct PupilSummary {
  Pupil pupil;
  std::optional<PracticeRecord> last;
  int practices = 0;        // finished ones
  double averageScore = 0;  // over finished practices
  double averagePerMinute = 0;
};

// A question often wrong across the class.
struct WrongQuestion {
  QString question;
  QString expected;
  int timesWrong = 0;
  int pupils = 0;  // how many pupils got it wrong
};

// A point of a pupil's progress chart (finished practices, oldest first).
struct ProgressPoint {
  QDateTime when;  // UTC
  int score = 0;
  double perMinute = 0;
};

class Store {
 public:
  // The current version of the schema (PRAGMA user_version).
  static constexpr int kVersion = 1;

  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The file in the user's data folder: <data folder>/practice.db; empty when none can be named.
  static std::string defaultPath();

  // Opens `path` (a file-system path), making it (and its folder, 0700) when missing. False when
  // it cannot be read at all (problem() says why); true with readOnly() when it can be read but
  // not written (a newer version, a read-only file or folder), problem() then saying so.
  bool open(const std::string& path);
  // Opens an existing file for reading only (reports): never makes, migrates or writes it. False
  // with problem() when it is missing or cannot be read.
  bool openForReading(const std::string& path);
  bool isOpen() const;
  bool readOnly() const;
  // Why the last operation failed, in words for the user; empty after one that succeeded.
  QString problem() const;
  // How long a write waits for another window's write before it fails with a message.
  static constexpr int kBusyWaitMs = 5000;
  void setBusyWait(int milliseconds);
  // The clock the store stamps times with (tests fix it); UTC.
  void setClock(std::function<QDateTime()> now);

  // Pupils, by name in the order added. Names are trimmed, non-empty, unique.
  std::vector<Pupil> pupils();
  std::optional<Pupil> addPupil(const QString& name);
  std::optional<Pupil> pupilNamed(const QString& name);
  bool renamePupil(std::int64_t pupil, const QString& name);
  bool removePupil(std::int64_t pupil);  // with all his practices and his mistakes book
  Options options(std::int64_t pupil);   // the pupil's last options, or the defaults
  bool setOptions(std::int64_t pupil, const Options& options);
  std::optional<std::int64_t> lastPupil();  // the last one used
  bool setLastPupil(std::int64_t pupil);

  // A practice: begun, each question written when shown, each answer when given, then finished.
  std::optional<std::int64_t> beginPractice(std::int64_t pupil, Kind kind, const Options& options);
  bool questionShown(std::int64_t practice, int position, const QString& question,
                     const QString& expected);
  // Marks it (isRight), updates the mistakes book, all in one transaction; with `next`, the next
  // question is written as shown in the same transaction (one disk sync between two questions).
  struct Shown {
    QString question;
    QString expected;
  };
  bool answerGiven(std::int64_t practice, int position, const QString& given, double seconds,
                   const std::optional<Shown>& next = std::nullopt);
  bool finishPractice(std::int64_t practice, double seconds);
  // Its clock so far, kept while it runs (a pause or a kill keeps what was counted).
  bool setPracticeSeconds(std::int64_t practice, double seconds);

  std::optional<PracticeRecord> practiceRecord(std::int64_t practice);
  std::vector<Answer> answers(std::int64_t practice);
  // Practices, newest first; of one pupil, or of everyone.
  std::vector<PracticeRecord> practices(std::optional<std::int64_t> pupil = std::nullopt);

  // The mistakes book, most often wrong first.
  std::vector<Mistake> mistakes(std::int64_t pupil);
  std::vector<ProgressPoint> progress(std::int64_t pupil);
  std::vector<PupilSummary> classView();
  std::vector<WrongQuestion> mostWrong(int limit = 20);

  // Writes the practices (with `answersToo` one line per question instead) as CSV, UTF-8 with a
  // BOM, to `path`; false with problem() when it cannot.
  bool exportCsv(const std::string& path, std::optional<std::int64_t> pupil, bool answersToo);
  // Writes a pupil's mistakes book as CSV, the same way.
  bool exportMistakesCsv(const std::string& path, std::int64_t pupil);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether `given` (as typed) is the right answer `expected` (as the answer key shows it): equal in
// value, so "3.50" is right for "3.5" and "-0" for "0"; anything that is not a plain decimal
// number (digits, at most one point, an optional leading minus) is wrong.
bool isRight(const QString& given, const QString& expected);

}  // namespace practice
