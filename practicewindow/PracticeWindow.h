#pragma once
// The window of morvia-practice ("Morvia 练习"): a pupil chosen from the list, his options, then
// one question at a time in a large font, answered on the keyboard or on the number pad, with the
// clock (用时) and the progress always in sight; at the end the score, the time, the speed and
// every question with the pupil's answer and the right one.
//
// Questions come from the bank in use of the program folder, drawn as a sheet draws them, or from
// the pupil's mistakes book (练错题). The records are a practice::Store: each question is written
// when shown and each answer when given, so a practice cut short stays, unfinished. When the
// records cannot be opened or written the window says so in a line and still lets a pupil practise.
//
// The window is a set of pages (QTabWidget): 练习 first; other views are added as pages.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "practice/Store.h"
#include "practicewindow/CommandLine.h"
#include "practicewindow/QuestionSource.h"
#include "practicewindow/Session.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace practicewindow {

class PracticeWindow : public QWidget {
 public:
  // `programFolder` names the bank (the one its programs use); `storePath` the records' file.
  PracticeWindow(const std::string& programFolder, const std::string& storePath,
                 Clock clock = steadyClock());
  ~PracticeWindow() override;

  enum class Page { Home, Question, Paused, End };
  Page page() const;

  // The window's pages: 练习 is the first; a view added here is a page of its own.
  QTabWidget* pages() const { return tabs_; }
  int addPage(QWidget* page, const QString& title);
  // The records, and whether practices are being recorded in them.
  practice::Store& store() { return *store_; }
  bool recording() const;
  QuestionSource& questionSource() { return source_; }

  // Pupils. The current one is the one chosen in the list.
  std::optional<practice::Pupil> currentPupil() const;
  bool choosePupil(std::int64_t pupil);
  bool addPupil();  // asks for the name
  bool renamePupil();
  bool removePupil();  // after a confirmation
  // The options the controls show.
  practice::Options shownOptions() const;

  // Practices: drawn from the bank (开始练习) or the mistakes book (练错题), or straight from the
  // command line. False, with the reason shown, when none could start.
  bool startPractice();
  bool startMistakes();
  bool startFor(const StartRequest& request);
  // Enter (or 确定): the answer typed is given; an empty one does nothing.
  void submitAnswer();
  void pause();
  void resume();
  void backHome();
  // 不练了: after a confirmation the practice stops where it is, kept as unfinished.
  bool quitPractice();
  const Session* session() const { return session_.get(); }
  std::optional<std::int64_t> practiceId() const { return practiceId_; }
  // The clock line, and the clock kept in the records now.
  void refreshClock();

  // How long right or wrong stays shown after an answer when the pupil sees it at once.
  void setFeedbackMilliseconds(int ms) { feedbackMs_ = ms; }
  // Where answers to questions come from: dialogs by default; tests put theirs here.
  std::function<std::optional<QString>(const QString& title, const QString& label,
                                       const QString& text)>
      askText;
  std::function<bool(const QString& question)> askYesNo;

  // The parts a user sees, for tests and pictures.
  QListWidget* pupilList() const { return pupilList_; }
  QComboBox* countChoice() const { return count_; }
  QComboBox* operandChoice() const { return operands_; }
  QComboBox* rangeChoice() const { return range_; }
  QCheckBox* operationBox(int op) const { return opBoxes_[op]; }
  QRadioButton* atOnceButton() const { return atOnce_; }
  QRadioButton* atEndButton() const { return atEnd_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* mistakesButton() const { return mistakes_; }
  QLabel* mistakesNote() const { return mistakesNote_; }
  QLabel* statusLine() const { return status_; }
  QLabel* questionLabel() const { return question_; }
  QLabel* progressLabel() const { return progress_; }
  QLabel* clockLabel() const { return clock_; }
  QLabel* feedbackLabel() const { return feedback_; }
  QLineEdit* answerEdit() const { return answer_; }
  // A key of the number pad: "0".."9", "-", ".", "⌫", "确定".
  QPushButton* padKey(const QString& key) const;
  QPushButton* continueButton() const { return continue_; }
  QPushButton* quitButton() const { return quit_; }
  QLabel* scoreLabel() const { return score_; }
  QLabel* timeLabel() const { return time_; }
  QLabel* speedLabel() const { return speed_; }
  QTableWidget* endTable() const { return endTable_; }
  QPushButton* againButton() const { return again_; }
  QPushButton* endMistakesButton() const { return endMistakes_; }
  QPushButton* homeButton() const { return home_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeHomePage();
  QWidget* makeQuestionPage();
  QWidget* makePausePage();
  QWidget* makeEndPage();
  void loadPupils(std::optional<std::int64_t> choose);
  void pupilChosen();
  void showOptions(const practice::Options& options);
  void optionsEdited();
  void updateMistakesNote();
  bool begin(std::vector<Question> questions, practice::Kind kind);
  void recordStart();  // the practice and its first question into the records
  void showQuestion();
  void advance();
  void finish();
  void keepClock();
  void say(const QString& text);  // the status line
  void recordFailed();
  bool inPractice() const;

  Clock clockSource_;
  std::string programFolder_;
  std::unique_ptr<practice::Store> store_;
  QString storeProblem_;
  QuestionSource source_;
  std::unique_ptr<Session> session_;
  std::optional<std::int64_t> practiceId_;
  practice::Kind kind_ = practice::Kind::Draw;
  practice::Options practiceOptions_;
  std::optional<practice::Pupil> practicePupil_;  // whose practice it is
  bool loading_ = false;
  bool feedbackPending_ = false;
  int feedbackMs_ = 800;
  double keptAt_ = 0;

  QTabWidget* tabs_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* homePage_ = nullptr;
  QWidget* questionPage_ = nullptr;
  QWidget* pausePage_ = nullptr;
  QWidget* endPage_ = nullptr;
  QListWidget* pupilList_ = nullptr;
  QPushButton* addPupil_ = nullptr;
  QPushButton* renamePupil_ = nullptr;
  QPushButton* removePupil_ = nullptr;
  QComboBox* count_ = nullptr;
  QComboBox* operands_ = nullptr;
  QComboBox* range_ = nullptr;
  QCheckBox* opBoxes_[4] = {};
  QRadioButton* atOnce_ = nullptr;
  QRadioButton* atEnd_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* mistakes_ = nullptr;
  QLabel* mistakesNote_ = nullptr;
  QLabel* bankLine_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* question_ = nullptr;
  QLabel* progress_ = nullptr;
  QLabel* clock_ = nullptr;
  QLabel* feedback_ = nullptr;
  QLineEdit* answer_ = nullptr;
  std::vector<QPushButton*> pad_;
  QPushButton* continue_ = nullptr;
  QPushButton* quit_ = nullptr;
  QLabel* score_ = nullptr;
  QLabel* time_ = nullptr;
  QLabel* speed_ = nullptr;
  QTableWidget* endTable_ = nullptr;
  QPushButton* again_ = nullptr;
  QPushButton* endMistakes_ = nullptr;
  QPushButton* home_ = nullptr;
  QTimer* tick_ = nullptr;
  QTimer* feedbackTimer_ = nullptr;
};

}  // namespace practicewindow
