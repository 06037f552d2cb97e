/*
 * Drives the advanced options form through its own buttons and grid and checks when a change moves
 * from the page into TOptions and the ini file. Edits wait on the page until Apply, and one bad
 * location row makes Apply store nothing at all. The notification, sound and map tests install
 * hooks that record what would be spoken, played or drawn, and these work from what the page shows
 * rather than from the stored settings. Each test has its own temporary folder and in-memory
 * credential store.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "common/clock.h"
#include "sound/notify_audio.h"

#include "options/fake_credential_store.h"
#include "options/options.h"
#include "options/page/adv_options_form.h"
#include "options/page/click_gated.h"

namespace {
class AdvOptionsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FOptions = std::make_unique<TOptions>(IniPath(), std::make_shared<TFakeCredentialStore>());
    FForm = std::make_unique<TAdvOptionsForm>(*FOptions);
  }
  QString IniPath() const { return FDir.filePath(QStringLiteral("Soriva.ini")); }
  // A file that cannot be opened gives an empty array, so a check for some text in it fails
  // instead of crashing.
  QByteArray IniBytes() const {
    QFile f(IniPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Column 1 holds the value and column 0 the row's label. Row 0 is the prefecture, row 1 the
  // city, row 5 the latitude and row 6 the amplification factor.
  QString Cell(int row) const { return FForm->LocationGrid()->item(row, 1)->text(); }
  void SetCell(int row, const QString& text) { FForm->LocationGrid()->item(row, 1)->setText(text); }
  void ShowLocation() { FForm->PageButton(TAdvOptionsForm::pgLocation)->click(); }

  // Members are destroyed in reverse order: the form goes before the options it was built on, and
  // the folder goes last.
  QTemporaryDir FDir;
  std::unique_ptr<TOptions> FOptions;
  std::unique_ptr<TAdvOptionsForm> FForm;
};

// The keys are not in the order of the grid: 緯度 comes first here but its value lands in row 5.
const QString Handoff = QStringLiteral(
    "緯度=33.123400,経度=131.500000,エリア名=宮崎県北部平野部,エリアコード=760,都道府県=宮崎県,市区町村=児湯郡木城町,"
    "地盤増幅率=1.87");
}  // namespace

TEST_F(AdvOptionsForm, PasteThenApplyWritesTheIniAndTheHome) {
  ShowLocation();
  ASSERT_EQ(FForm->CurrentPage(), TAdvOptionsForm::pgLocation);
  EXPECT_EQ(Cell(0), QStringLiteral("東京都"));
  QSignalSpy applied(FForm.get(), &TAdvOptionsForm::Applied);
  FForm->PasteText(Handoff);
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  // Holds when either the button or the widget around it is disabled, since a pending edit must
  // keep the user on this page.
  EXPECT_FALSE(FForm->PageButton(TAdvOptionsForm::pgMap)->isEnabled() &&
               FForm->PageButton(TAdvOptionsForm::pgMap)->parentWidget()->isEnabled());
  EXPECT_EQ(Cell(5), QStringLiteral("33.123400"));
  FForm->ApplyButton()->click();
  EXPECT_FALSE(FForm->ApplyButton()->isEnabled());
  EXPECT_EQ(applied.count(), 1);
  const TOptionsLocation& l = FOptions->Location();
  EXPECT_EQ(l.AreaCode(), 760);
  EXPECT_EQ(l.City(), QStringLiteral("児湯郡木城町"));
  EXPECT_FLOAT_EQ(l.Latitude(), 33.1234f);
  EXPECT_FLOAT_EQ(l.Longitude(), 131.5f);
  EXPECT_FLOAT_EQ(l.AmpFactor(), 1.87f);
  // Apply must also renew the snapshot, not only the live options object.
  EXPECT_FLOAT_EQ(FOptions->Snapshot()->Location.Latitude(), 33.1234f);
  // Written at once, not at shut-down.
  const QString ini = QString::fromUtf8(IniBytes());
  EXPECT_TRUE(ini.contains(QStringLiteral("City=児湯郡木城町"))) << ini.toStdString();
  EXPECT_TRUE(ini.contains(QStringLiteral("AreaCode=760")));
}

// Text without the known keys is no edit, so Apply stays off. Text with the keys but empty values,
// and with 地盤増幅率 left out, keeps the prefecture as it was, yet it counts as an edit and leaves a
// message.
TEST_F(AdvOptionsForm, PasteOfAnotherShapeChangesNoRow) {
  ShowLocation();
  FForm->PasteText(QStringLiteral("the clipboard"));
  EXPECT_FALSE(FForm->ApplyButton()->isEnabled());
  FForm->PasteText(QStringLiteral("緯度=1,経度=2,エリア名=,エリアコード=,都道府県=,市区町村="));
  EXPECT_EQ(Cell(0), QStringLiteral("東京都"));
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  EXPECT_FALSE(FForm->LocationMessage().isEmpty());
}

TEST_F(AdvOptionsForm, ARowThatDoesNotParseIsShownAndNothingIsStored) {
  ShowLocation();
  struct {
    int row;
    const char* text;
  } cases[] = {{3, "abc"}, {4, "139,7x"}, {5, ""}, {6, "1.4\n緯度"}, {6, "-1"},
               // Parsed but outside the setting's range (would be clamped), or no amplification.
               {5, "60"}, {4, "100.5"}, {3, "1000"}, {6, "0"}, {6, "3.5"}};
  for (const auto& c : cases) {
    // Cancel drops the bad cell of the previous case, so each case starts from the stored values
    // with one wrong row.
    FForm->CancelButton()->click();
    // A valid change beside the bad row shows that Apply is all or nothing: the city must still be
    // 新宿区 afterwards.
    SetCell(1, QStringLiteral("変更市"));
    SetCell(c.row, QString::fromUtf8(c.text));
    FForm->ApplyButton()->click();
    EXPECT_TRUE(FForm->ApplyButton()->isEnabled()) << c.text;
    // The message has to contain the label of the row at fault, taken from column 0.
    EXPECT_TRUE(FForm->LocationMessage().contains(FForm->LocationGrid()->item(c.row, 0)->text())) << c.text;
    EXPECT_EQ(FOptions->Location().City(), QStringLiteral("新宿区")) << c.text;
  }
  FForm->CancelButton()->click();
  EXPECT_TRUE(FForm->LocationMessage().isEmpty());
}

TEST_F(AdvOptionsForm, LineBreaksInAValueCannotAddKeys) {
  ShowLocation();
  // Written as it stands, this value would end its own line in the ini file and go on as new
  // sections and keys, among them a second Latitude.
  SetCell(1, QStringLiteral("新宿区\r\n[UserLocation]\r\nLatitude=0\r\n[Evil]\nx=1"));
  FForm->ApplyButton()->click();
  ASSERT_FALSE(FForm->ApplyButton()->isEnabled());
  const QString ini = QString::fromUtf8(IniBytes());
  // The searches begin with a line break because the words themselves may remain inside the value,
  // as long as they do not start a line.
  EXPECT_FALSE(ini.contains(QStringLiteral("\n[Evil]")));
  EXPECT_FALSE(ini.contains(QStringLiteral("\nLatitude=0")));
  // Reading the file back with a second TOptions shows that the damage is absent from the parsed
  // values too, not just from the raw text.
  TOptions again(IniPath(), std::make_shared<TFakeCredentialStore>());
  EXPECT_FLOAT_EQ(again.Location().Latitude(), FOptions->Location().Latitude());
  EXPECT_TRUE(again.Location().City().startsWith(QStringLiteral("新宿区")));
}

TEST_F(AdvOptionsForm, ToolStartsTheHelperFromTheExecutablesFolder) {
  ShowLocation();
  QString started;
  // The runner stands in for starting a process. Returning false plays a helper that could not be
  // started, which is what brings its name into the message.
  FForm->SetProgramRunner([&](const QString& path) {
    started = path;
    return false;
  });
  FForm->ToolButton()->click();
  EXPECT_EQ(started, QCoreApplication::applicationDirPath() + QStringLiteral("/SorivaHelper"));
  EXPECT_TRUE(FForm->LocationMessage().contains(QStringLiteral("SorivaHelper")));
}

TEST_F(AdvOptionsForm, NotificationApplyStoresTheListAndCountdown) {
  ASSERT_EQ(FForm->CurrentPage(), TAdvOptionsForm::pgNotification);
  // 5 is the level the page opens on, so the entry added below goes into this list.
  const QString before = FOptions->Notification().GetList(5);
  FForm->VoiceChoices()->setCurrentRow(2);  // 報番号
  const int count = FForm->VoiceList()->count();
  // The button is found by its caption. The count check that follows proves that exactly one entry
  // was added.
  for (QAbstractButton* b : FForm->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("追加")) b->click();
  ASSERT_EQ(FForm->VoiceList()->count(), count + 1);
  FForm->CountdownFirstBox()->setValue(45);
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  FForm->ApplyButton()->click();
  // A stored list has "\\n" after every entry, the last one too.
  QString expected = before;
  // The separator is two characters, a backslash and an n, not a line break. A list that lacks it
  // at the end gets one before the new entry is joined on.
  if (!expected.endsWith(QStringLiteral("\\n"))) expected += QStringLiteral("\\n");
  EXPECT_EQ(FOptions->Notification().GetList(5), expected + QStringLiteral("報番号\\n"));
  EXPECT_EQ(FOptions->Notification().CountdownFirst(), 45);
  EXPECT_TRUE(QString::fromUtf8(IniBytes()).contains(QStringLiteral("CountdownFirst=45")));
}

TEST_F(AdvOptionsForm, MapDefaultShowsDefaultsAndStoresOnlyOnApply) {
  FForm->PageButton(TAdvOptionsForm::pgMap)->click();
  QCheckBox* sea = FForm->MapCheckBox(0);
  const bool stored = FOptions->JapanMap().IsSeaMono();
  sea->setChecked(!stored);
  EXPECT_EQ(sea->text(), !stored ? QStringLiteral("はい") : QStringLiteral("いいえ"));
  QSignalSpy redraw(FForm.get(), &TAdvOptionsForm::MapRedrawRequested);
  // Default only fills the page. The stored value stays as it was, and Apply is enabled because
  // the defaults now wait as an edit.
  FForm->DefaultButton()->click();
  EXPECT_EQ(sea->isChecked(), FOptions->JapanMap().DefaultIsSeaMono());
  EXPECT_EQ(FOptions->JapanMap().IsSeaMono(), stored);
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  FForm->ApplyButton()->click();
  // The redraw is asked for once, by Apply; neither the toggle nor Default adds a request.
  EXPECT_EQ(redraw.count(), 1);
  EXPECT_EQ(FOptions->JapanMap().IsSeaMono(), FOptions->JapanMap().DefaultIsSeaMono());
}

TEST_F(AdvOptionsForm, ApplyAndCancelShowIcons) {
  for (QAbstractButton* b : {FForm->ApplyButton(), FForm->CancelButton(), FForm->DefaultButton()}) {
    EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
    EXPECT_FALSE(b->toolTip().isEmpty());
  }
}

// The test button sends made-up reports of one earthquake through the voice queue, built from
// what the page shows, not from the stored settings.
TEST_F(AdvOptionsForm, NotificationTestSendsReportsOfOneEarthquake) {
  TScopedFakeClock clock(TDateTime::Encode(2024, 3, 1, 9, 30, 15));
  std::vector<PNotifyInfo> sent;
  TAdvOptionsHooks hooks;
  // The hook refers to a local vector while the form lives until after the test body, so no report
  // may be pushed once the body has returned.
  hooks.PushVoice = [&](PNotifyInfo info) { sent.push_back(std::move(info)); };
  hooks.Epicenters = {{289, QStringLiteral("東京湾")}};
  hooks.Areas = {{760, QStringLiteral("宮崎県北部平野部")}};
  FForm->SetHooks(std::move(hooks));
  EXPECT_TRUE(FForm->TestBox()->isHidden());

  FForm->VoiceChoices()->setCurrentRow(2);  // 報番号, added but not applied
  for (QAbstractButton* b : FForm->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("追加")) b->click();
  FForm->TestButton()->click();
  // The later presses come at 09:30:18, yet all three reports must keep the ID and time of the
  // first press, 09:30:15, and differ only in their number.
  clock->Advance(std::chrono::seconds(3));
  FForm->TestNotification(Qt::NoModifier);
  FForm->TestNotification(Qt::NoModifier);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_FALSE(FForm->TestBox()->isHidden());
  EXPECT_EQ(FForm->TestTime(), QStringLiteral("09:30:15"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i]->EqID, QStringLiteral("20240301093015"));
    EXPECT_EQ(sent[i]->ReportNo, i + 1);
    EXPECT_EQ(sent[i]->NotifyLevel, nlOthersm);  // the page opens on level 5
    EXPECT_EQ(sent[i]->EpicenterCode, 289);
    EXPECT_TRUE(sent[i]->StrList.endsWith(QStringLiteral("報番号\\n")));
  }
  // The report carries the added entry while the stored list does not, since Apply was never
  // pressed.
  EXPECT_NE(FOptions->Notification().GetList(5), sent[0]->StrList);

  // Shift starts a new earthquake; so does a press after the reset button.
  FForm->TestNotification(Qt::ShiftModifier);
  // The ID is the time of the press that started the earthquake: 09:30:15 plus 3 s gives 093018,
  // and the 5 s added below give 093023.
  EXPECT_EQ(sent.back()->EqID, QStringLiteral("20240301093018"));
  EXPECT_EQ(sent.back()->ReportNo, 1);
  clock->Advance(std::chrono::seconds(5));
  FForm->NewTestButton()->click();
  EXPECT_TRUE(FForm->TestTime().isEmpty());
  FForm->TestNotification(Qt::NoModifier);
  EXPECT_EQ(sent.back()->EqID, QStringLiteral("20240301093023"));
  EXPECT_EQ(sent.back()->ReportNo, 1);

  // Ctrl: a cancellation at level 0's volume, with no earthquake.
  FOptions->Notification().SetVolume(0, 0.9f);
  // The volume is that of level 0 although the page is still on level 5.
  FForm->TestNotification(Qt::ControlModifier);
  EXPECT_EQ(sent.back()->NotifyLevel, nlCancel);
  EXPECT_TRUE(sent.back()->EqID.isEmpty());
  EXPECT_FLOAT_EQ(sent.back()->Volume, 0.9f);
}

TEST_F(AdvOptionsForm, NotificationTestOfTheAlertAtHomeUsesTheHomeArea) {
  std::vector<PNotifyInfo> sent;
  TAdvOptionsHooks hooks;
  hooks.PushVoice = [&](PNotifyInfo info) { sent.push_back(std::move(info)); };
  FForm->SetHooks(std::move(hooks));
  FOptions->Location().SetAreaCode(760);
  FForm->show();
  // The box is clicked first because a change made without a click would be put back. Index 0 is
  // the alert at home, which takes its area from the location settings.
  QTest::mouseClick(FForm->NotificationLevelBox(), Qt::LeftButton);  // the user opens the list
  FForm->NotificationLevelBox()->setCurrentIndex(0);
  FForm->NotificationLevelBox()->hidePopup();
  FForm->TestNotification(Qt::NoModifier);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->NotifyLevel, nlAlertInCP);
  EXPECT_EQ(sent[0]->AlertAreaCode, 760);
}

TEST_F(AdvOptionsForm, SoundFileTestPlaysTheFileNamed) {
  QStringList played;
  TAdvOptionsHooks hooks;
  hooks.PlaySoundFile = [&](const QString& file) { played << file; };
  FForm->SetHooks(std::move(hooks));
  // With no file named yet, the button must not call the hook.
  FForm->PlaySoundButton()->click();
  EXPECT_TRUE(played.isEmpty());
  FForm->SoundFileBox()->setText(QStringLiteral("/tmp/chime.mp3"));
  FForm->PlaySoundButton()->click();
  EXPECT_EQ(played, QStringList{QStringLiteral("/tmp/chime.mp3")});
}

// The preview renders the colours on screen, stores nothing, and the wheel zooms it.
TEST_F(AdvOptionsForm, MapPreviewRendersTheColoursShown) {
  FForm->PageButton(TAdvOptionsForm::pgMap)->click();
  // Stays empty until the hook is called, so it tells whether a render was asked for and, if so,
  // with which settings.
  std::optional<TDrawMapRec> asked;
  TAdvOptionsHooks hooks;
  hooks.TestMap = [&](const TDrawMapRec& rec) {
    asked = rec;
    QImage map(960, 970, QImage::Format_ARGB32_Premultiplied);
    map.fill(Qt::blue);
    return map;
  };
  FForm->SetHooks(std::move(hooks));
  EXPECT_TRUE(FForm->PreviewImage().isNull());
  EXPECT_EQ(FForm->ZoomText(), QStringLiteral("[Zoom: 0.20]"));
  const bool stored = FOptions->JapanMap().IsSeaMono();
  FForm->MapCheckBox(0)->setChecked(!stored);
  FForm->PreviewButton()->click();
  ASSERT_TRUE(asked);
  // The record has the changed check box although it was not applied, while a setting left alone,
  // such as KenkyoBlend, equals the stored one.
  EXPECT_EQ(asked->IsSeaMono, !stored);
  EXPECT_FLOAT_EQ(asked->KenkyoBlend, FOptions->JapanMap().KenkyoBlend());
  EXPECT_EQ(FForm->PreviewImage().size(), QSize(960, 970));
  EXPECT_EQ(FForm->ZoomText(), QStringLiteral("[Zoom: 0.20]"));
  EXPECT_EQ(FOptions->JapanMap().IsSeaMono(), stored);

  QWidget* viewer = FForm->PreviewViewer();
  QWheelEvent wheel(QPointF(100, 100), viewer->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers the event before it returns, so the zoom text can be read at once. One
  // notch, an angle of 120, takes it from 0.20 to 0.22.
  QCoreApplication::sendEvent(viewer, &wheel);
  EXPECT_EQ(FForm->ZoomText(), QStringLiteral("[Zoom: 0.22]"));
}
