#pragma once
// TOptions: every persistent setting, in 23 categories bound to one INI file.
//
// The live model belongs to the GUI thread: it is read and changed there (the settings pages,
// property setters called by forms). Worker threads never touch it; they take Snapshot(), an
// immutable copy of every category that is replaced as a whole whenever a value changes (Apply,
// a property setter), and read it as often as they like.
//
// Values reach the INI file on Save (the Apply of a settings page) and when the model is
// destroyed at shut-down. The file is replaced atomically, so a crash or kill during the write
// leaves the previous file. Credentials (the long-period site's password, the Twitter tokens and
// the application's consumer key and secret) go to the system keyring; their INI keys stay empty.
// Without a keyring service, or when it fails a write, they last the session only (one warning in
// the log). A value that an earlier version left in the file is read and removed at the next save.

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

#include "options/credential_store.h"
#include "options/ini_file.h"
#include "options/options_categories.h"

// One value of every category, in creation order (the order of the pages and of the sections
// of a new INI file).
struct TOptionsData {
  TOptionsNonUI NonUI;
  TOptionsBasic Basic;
  TOptionsCtrls Ctrls;
  TOptionsLocation Location;
  TOptionsEEW EEW;
  TOptionsKyoshinAccess KyoshinAccess;
  TOptionsKyoshinBasic KyoshinBasic;
  TOptionsKyoshinAdvanced KyoshinAdvanced;
  TOptionsMonitorPref MonitorPref;
  TOptionsEEWPanel EEWPanel;
  TOptionsShindo Shindo;
  TOptionsNetAccess NetAccess;
  TOptionsLPKyoshinAccess LPKyoshinAccess;
  TOptionsJapanMap JapanMap;
  TOptionsMapPos MapPos;
  TOptionsTimeSlider TimeSlider;
  TOptionsEqHistory EqHistory;
  TOptionsVolCam VolCam;
  TOptionsBBSBrowser BBSBrowser;
  TOptionsSupportBBS SupportBBS;
  TOptionsScreenShot ScreenShot;
  TOptionsNotification Notification;
  TOptionsTwitter Twitter;

  static constexpr int CategoryCount = 23;
  std::vector<TOptionsItemList*> Categories();
  std::vector<const TOptionsItemList*> Categories() const;
};

using TOptionsSnapshot = std::shared_ptr<const TOptionsData>;

class TOptions {
 public:
  // iniFilePath empty: defaults only, nothing is read or written. The store defaults to the
  // system keyring.
  explicit TOptions(const QString& iniFilePath = QString(),
                    std::shared_ptr<TCredentialStore> credentials = KeychainCredentialStore());
  // Writes every value into the INI image and saves it when it changed.
  ~TOptions();
  TOptions(const TOptions&) = delete;
  TOptions& operator=(const TOptions&) = delete;

  const QString& IniFilePath() const { return FIniFilePath; }

  // The live categories (GUI thread only).
  TOptionsNonUI& NonUI() { return FData.NonUI; }
  TOptionsBasic& Basic() { return FData.Basic; }
  TOptionsCtrls& Ctrls() { return FData.Ctrls; }
  TOptionsLocation& Location() { return FData.Location; }
  TOptionsEEW& EEW() { return FData.EEW; }
  TOptionsKyoshinAccess& KyoshinAccess() { return FData.KyoshinAccess; }
  TOptionsKyoshinBasic& KyoshinBasic() { return FData.KyoshinBasic; }
  TOptionsKyoshinAdvanced& KyoshinAdvanced() { return FData.KyoshinAdvanced; }
  TOptionsMonitorPref& MonitorPref() { return FData.MonitorPref; }
  TOptionsEEWPanel& EEWPanel() { return FData.EEWPanel; }
  TOptionsShindo& Shindo() { return FData.Shindo; }
  TOptionsNetAccess& NetAccess() { return FData.NetAccess; }
  TOptionsLPKyoshinAccess& LPKyoshinAccess() { return FData.LPKyoshinAccess; }
  TOptionsJapanMap& JapanMap() { return FData.JapanMap; }
  TOptionsMapPos& MapPos() { return FData.MapPos; }
  TOptionsTimeSlider& TimeSlider() { return FData.TimeSlider; }
  TOptionsEqHistory& EqHistory() { return FData.EqHistory; }
  TOptionsVolCam& VolCam() { return FData.VolCam; }
  TOptionsBBSBrowser& BBSBrowser() { return FData.BBSBrowser; }
  TOptionsSupportBBS& SupportBBS() { return FData.SupportBBS; }
  TOptionsScreenShot& ScreenShot() { return FData.ScreenShot; }
  TOptionsNotification& Notification() { return FData.Notification; }
  TOptionsTwitter& Twitter() { return FData.Twitter; }

  // Every category in creation order.
  std::vector<TOptionsItemList*> Categories() { return FData.Categories(); }

  // The current values of every category; safe from any thread.
  TOptionsSnapshot Snapshot() const;
  // Replaces the snapshot by the live values. Setters do this themselves; code that changes
  // items directly (the settings pages) calls it once when done.
  void Publish();

  // Writes every value into the INI image and saves the file when anything changed or the file
  // does not exist yet. False (with one error line in the log) when the file cannot be written.
  bool Save();
  const TIniFile& Ini() const { return FIni; }
  // True once the keyring turned out missing or refused a write: credentials then last the
  // session only.
  bool CredentialsSessionOnly() const { return FKeyringDown; }

 private:
  // How a value left in the INI file by an earlier version (or typed there) is read.
  enum TLegacyForm { lfClear, lfClearOrScrambled, lfScrambled };
  struct TCredential {
    TOptionsItem* Item;
    TLegacyForm LegacyForm;
    QString StoredValue = QString();  // what the keyring holds, as far as known
  };
  void LoadCredentials();
  void WriteAll();
  QString CredentialKey(const TOptionsItem& item) const;
  void KeyringUnavailable();

  QString FIniFilePath;
  TIniFile FIni;
  TOptionsData FData;
  std::shared_ptr<TCredentialStore> FCredentials;
  std::vector<TCredential> FCredentialItems;
  bool FKeyringDown = false;

  mutable std::mutex FSnapshotLock;
  TOptionsSnapshot FSnapshot;
};

// What the settings pages show beside a credential while CredentialsSessionOnly().
QString SessionOnlyCredentialNote();

// AppDir + "/Soriva.ini".
QString DefaultIniFilePath();

// The process-wide settings. Before SetOptions installs the program's model this is a model of
// defaults bound to no file, so that code and tests that read settings always find values.
TOptions& Options();
// Installs the program's model (nullptr uninstalls it); the caller keeps ownership. Call it on
// the GUI thread before any worker starts and uninstall after the last one ended.
void SetOptions(TOptions* options);

// The installed font families (names beginning with "@" left out), read once on first use; GUI
// thread only.
const QStringList& FontList();
