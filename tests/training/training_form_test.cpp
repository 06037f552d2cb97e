/*
 * Works TTrainingForm as a user would, by calling its button handlers, setting child widgets found
 * by object name and reading StatusText. The path is load, filter, search and start, then timer
 * calls on a fake clock that fill the fixture's queue and change the status line. Nothing takes
 * records off that queue, so its count is the number of reports sent so far.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "common/clock.h"
#include "support/log_capture.h"
#include "training/training_form.h"
#include "training_test_support.h"

using namespace std::chrono_literals;

namespace {
class TrainingFormTest : public testing::Test {
 protected:
  // The lambdas read the fixture when called, so flipping queueOn switches the early warning off
  // under a form that already exists.
  TTrainingHooks Hooks() {
    TTrainingHooks hooks;
    hooks.Queue = [this] { return queueOn ? &queue : nullptr; };
    hooks.ShowMainPage = [this] { ++mainPageShown; };
    return hooks;
  }
  QString DataFile(const QString& text) {
    const QString path = folder.filePath(QStringLiteral("EEWData.txt"));
    // The file closes when f goes out of scope, before the form reads it. A second call in one
    // test overwrites the first text.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
  }
  template <class T>
  static T* Child(QWidget& form, const char* name) {
    // The expectation is not fatal, as this function returns a value; a missing widget is reported
    // by name before the caller gets the null pointer.
    T* child = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(child) << name;
    return child;
  }
  // Runs the page's timer by hand for the given time.
  void Pass(TTrainingForm& form, std::chrono::milliseconds d) {
    for (auto t = 0ms; t < d; t += 100ms) {
      // The clock moves before the timer runs, the reverse of RunDrill, so the last call of
      // Pass(form, 27s) falls exactly at 27 s.
      clock->Advance(100ms);
      form.Timer1Timer();
    }
  }

  TScopedFakeClock clock{TDateTime::Encode(2026, 12, 15, 11, 0, 0)};
  QTemporaryDir folder;
  TEEWQueue queue;
  bool queueOn = true;
  int mainPageShown = 0;
};
}  // namespace

TEST_F(TrainingFormTest, LoadSearchStartAndEndOfThe2011Drill) {
  TTrainingForm form(Hooks(), ShippedEEWData());
  form.SpeedButton2Click();
  EXPECT_EQ(form.StatusText(), "読込件数: 2");
  EXPECT_EQ(Child<QDateEdit>(form, "DateEdit1")->date(), QDate(2011, 3, 11));
  EXPECT_EQ(Child<QDateEdit>(form, "DateEdit2")->date(), QDate(2024, 1, 1));

  // No filter set: nothing is searched, and the page says why.
  form.SpeedButton1Click();
  EXPECT_EQ(form.List().Listed().size(), 0u);
  EXPECT_EQ(form.StatusText(), "条件を指定してください");

  // The 2011 earthquake with 9.0 passes this filter, the 2024 one with 5.7 does not.
  Child<QComboBox>(form, "ComboBox1")->setCurrentIndex(6);  // 6.0以上
  form.SpeedButton1Click();
  ASSERT_EQ(form.List().Listed().size(), 1u);
  EXPECT_EQ(form.StatusText(), "検索結果: 1");
  QListWidget* list = Child<QListWidget>(form, "ListView1");
  ASSERT_EQ(list->count(), 1);
  auto* start = list->itemWidget(list->item(0))->findChild<QToolButton*>(QStringLiteral("Accessory3"));
  ASSERT_TRUE(start);
  start->click();
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("訓練実施中 0/15"))) << form.StatusText().toStdString();

  Pass(form, 27s);  // the first report came 27 s after origin
  EXPECT_EQ(queue.Count(), 1);
  EXPECT_EQ(mainPageShown, 1);
  EXPECT_EQ(form.StatusText(), "訓練実施中 1/15");
  Pass(form, 200s);
  EXPECT_EQ(queue.Count(), 15);
  EXPECT_EQ(form.StatusText(), "訓練終了 (15報)");
  EXPECT_EQ(mainPageShown, 1) << "only the first report brings the main page up";
  EXPECT_FALSE(form.Drill().Processing());
}

TEST_F(TrainingFormTest, ARefusedStartAndAnEarlyWarningSwitchedOffAreShown) {
  TTrainingForm form(Hooks(), DataFile(QuakeText("LATE", "2020/05/01-10:00:00", 288, 6.0, "4", {10, 330}) +
                                        QuakeText("OK", "2020/05/02-10:00:00", 288, 6.0, "4", {1, 2, 3})));
  form.SpeedButton2Click();
  Child<QComboBox>(form, "ComboBox2")->setCurrentIndex(1);
  form.SpeedButton1Click();
  ASSERT_EQ(form.List().Listed().size(), 2u);

  // Row 0 is LATE, the earlier origin; its second report lies 330 s after it, past the limit of
  // 320 s.
  form.StartListed(0);
  EXPECT_EQ(form.StatusText(), "開始できません: 第2報が発生から320秒を超えています");
  EXPECT_FALSE(form.Drill().Processing());

  queueOn = false;
  form.StartListed(1);
  EXPECT_EQ(form.StatusText(), "開始できません: 緊急地震速報がオフです");

  queueOn = true;
  form.StartListed(1);
  Pass(form, 1s);
  EXPECT_EQ(queue.Count(), 1);
  queueOn = false;
  // Five more seconds would have brought the reports at 2 s and 3 s; the count staying at 1 shows
  // that the run has ended.
  Pass(form, 5s);
  EXPECT_EQ(queue.Count(), 1);
  EXPECT_EQ(form.StatusText(), "訓練中止: 緊急地震速報がオフになりました (1/3)");
}

TEST_F(TrainingFormTest, TheChooserFirstRowListsEveryEarthquakeOfThePeriod) {
  TTrainingForm form(Hooks(), ShippedEEWData());
  form.SpeedButton2Click();
  QListWidget* chooser = Child<QListWidget>(form, "ListBox1");
  ASSERT_EQ(chooser->count(), 333);
  EXPECT_EQ(chooser->item(0)->text(), "指定なし");
  QLineEdit* edit = Child<QLineEdit>(form, "Edit1");

  const struct {
    // -1 stands for a row found by its text instead of its index.
    int row;
    const char* edit;
    const char* hint;
    size_t listed;
  } cases[] = {{0, "", "0", 2}, {-1, "三陸沖", "288", 1}};
  for (const auto& c : cases) {
    if (c.row >= 0) {
      chooser->setCurrentRow(c.row);
    } else {
      const auto found = chooser->findItems(QStringLiteral("三陸沖 : 288"), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      chooser->setCurrentItem(found[0]);
    }
    form.SpeedButton4Click();
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.edit));
    // The edit shows the name while its tooltip carries the epicentre code. Code 0, once chosen,
    // puts no limit on the epicentre, so the search lists both earthquakes, unlike the untouched
    // page, which refuses to search.
    EXPECT_EQ(edit->toolTip(), QString::fromLatin1(c.hint));
    form.SpeedButton1Click();
    EXPECT_EQ(form.List().Listed().size(), c.listed) << c.edit;
  }

  // Sorting by magnitude puts 2011 first, by time too; by intensity the same (6弱 over 5強).
  Child<QRadioButton>(form, "RadioButton2")->setChecked(true);
  chooser->setCurrentRow(0);
  form.SpeedButton4Click();
  form.SpeedButton1Click();
  ASSERT_EQ(form.List().Listed().size(), 2u);
  EXPECT_EQ(form.List().Listed()[0]->ID, "20110311144640");

  // Emptying empties the page's list too.
  form.SpeedButton5Click();
  EXPECT_EQ(Child<QListWidget>(form, "ListView1")->count(), 0);
  // The epicentre choice is still set, so the empty result comes from the emptied data.
  form.SpeedButton1Click();
  EXPECT_EQ(form.List().Listed().size(), 0u);
}

TEST_F(TrainingFormTest, ABrokenLineIsShownAndLoggedByItsNumber) {
  TLogCapture log;
  TTrainingForm form(Hooks(), DataFile(QuakeText("A", "2020/05/01-10:00:00", 288, 6.0, "4", {1}) +
                                        QStringLiteral("2020/05/02-10:00:00,B,288,142.9,38.1,big,24km,1\n")));
  form.SpeedButton2Click();
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("読込エラー: 3行目: "))) << form.StatusText().toStdString();
  const QStringList errors = log.Errors();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("TTrainingForm.SpeedButton2Click:")));
  EXPECT_TRUE(errors[0].contains(QStringLiteral("3行目")));
  // What was read before the broken line is kept.
  EXPECT_EQ(form.List().Earthquakes().size(), 1u);
}
