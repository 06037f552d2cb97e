#include "options/options.h"

#include <QFile>
#include <atomic>

#include "common/globals.h"
#include "common/log.h"
#include "common/platform.h"
#include "common/scramble.h"

std::vector<TOptionsItemList*> TOptionsData::Categories() {
  return {&NonUI,         &Basic,       &Ctrls,        &Location,   &EEW,        &KyoshinAccess,
          &KyoshinBasic,  &KyoshinAdvanced, &MonitorPref, &EEWPanel, &Shindo,    &NetAccess,
          &LPKyoshinAccess, &JapanMap,  &MapPos,       &TimeSlider, &EqHistory,  &VolCam,
          &BBSBrowser,    &SupportBBS,  &ScreenShot,   &Notification, &Twitter};
}

std::vector<const TOptionsItemList*> TOptionsData::Categories() const {
  auto all = const_cast<TOptionsData*>(this)->Categories();
  return std::vector<const TOptionsItemList*>(all.begin(), all.end());
}

namespace {
TOptionsItem* FindItem(TOptionsItemList& list, const QString& key) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.Item(i).KeyName() == key) return &list.Item(i);
  return nullptr;
}

QString Scramble(const QString& value) {
  return value.isEmpty() ? QString() : QString::fromLatin1(Encrypt(value.toUtf8()));
}

// The value of a credential key as the INI file holds it. The Twitter tokens were always stored
// scrambled; the password was stored in the clear and is scrambled only by the no-keyring
// fallback, which is recognised by decoding to readable text that scrambles back to the same key.
QString Unscramble(const QString& text, bool alwaysScrambled) {
  if (text.isEmpty()) return QString();
  const QByteArray raw = text.toLatin1();
  const QByteArray plain = Decrypt(raw);
  if (alwaysScrambled) return QString::fromUtf8(plain);
  if (plain == raw || Encrypt(plain) != raw) return text;
  const QString decoded = QString::fromUtf8(plain);
  if (decoded.toUtf8() != plain) return text;
  for (const QChar c : decoded)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_NotAssigned) return text;
  return decoded;
}
}  // namespace

TOptions::TOptions(const QString& iniFilePath, std::shared_ptr<TCredentialStore> credentials)
    : iniFilePath_(iniFilePath),
      ini_(iniFilePath.isEmpty() ? TIniFile() : TIniFile(iniFilePath)),
      credentials_(std::move(credentials)) {
  for (TOptionsItemList* list : data_.Categories()) list->ReadIni(ini_);
  if (auto* item = FindItem(data_.LPKyoshinAccess, QStringLiteral("Password")))
    credentialItems_.push_back({item, false, QString()});
  if (auto* item = FindItem(data_.Twitter, QStringLiteral("AccessToken")))
    credentialItems_.push_back({item, true, QString()});
  if (auto* item = FindItem(data_.Twitter, QStringLiteral("AccessTokenSecret")))
    credentialItems_.push_back({item, true, QString()});
  LoadCredentials();
  for (TOptionsItemList* list : data_.Categories()) list->SetOnValueSet([this] { Publish(); });
  Publish();
}

TOptions::~TOptions() { Save(); }

QString TOptions::CredentialKey(const TOptionsItem& item) const {
  return iniFilePath_ + QLatin1Char(':') + item.Section() + QLatin1Char('/') + item.KeyName();
}

void TOptions::KeyringUnavailable() {
  if (keyringDown_) return;
  keyringDown_ = true;
  WriteLog(ltError, QStringLiteral("TOptions.Credentials"),
           QStringLiteral("no keyring service; credentials are kept scrambled in the INI file"));
}

void TOptions::LoadCredentials() {
  for (TCredential& c : credentialItems_) {
    const QString iniText = ini_.ReadString(c.Item->Section(), c.Item->KeyName(), QString());
    const QString fromIni = Unscramble(iniText, c.LegacyScrambled);
    c.Item->SetValue(fromIni);
    if (iniFilePath_.isEmpty()) continue;
    if (!credentials_) {
      KeyringUnavailable();
      continue;
    }
    if (keyringDown_) continue;
    QString stored;
    switch (credentials_->Read(CredentialKey(*c.Item), stored)) {
      case TCredentialStore::csOk:
        c.StoredValue = stored;
        // A value in the file was written while the keyring was away, so it is the newer one.
        if (iniText.isEmpty()) c.Item->SetValue(stored);
        break;
      case TCredentialStore::csNotFound: break;
      case TCredentialStore::csUnavailable: KeyringUnavailable(); break;
    }
  }
}

void TOptions::WriteAll() {
  for (TOptionsItemList* list : data_.Categories()) {
    for (int i = 0; i < list->Count(); ++i) {
      TOptionsItem& item = list->Item(i);
      auto credential = std::find_if(credentialItems_.begin(), credentialItems_.end(),
                                     [&](const TCredential& c) { return c.Item == &item; });
      if (credential == credentialItems_.end()) {
        item.WriteIni(ini_);
        continue;
      }
      const QString value = item.Value().toString();
      if (credentials_ && !keyringDown_ && value != credential->StoredValue) {
        if (credentials_->Write(CredentialKey(item), value) == TCredentialStore::csOk)
          credential->StoredValue = value;
        else
          KeyringUnavailable();
      }
      const bool inKeyring = credentials_ && !keyringDown_;
      ini_.WriteString(item.Section(), item.KeyName(), inKeyring ? QString() : Scramble(value));
    }
  }
}

bool TOptions::Save() {
  if (iniFilePath_.isEmpty()) return true;
  WriteAll();
  if (!ini_.Modified() && QFile::exists(iniFilePath_)) return true;
  QString error;
  if (ini_.UpdateFile(&error)) return true;
  WriteLog(ltError, QStringLiteral("TOptions.Save"), iniFilePath_ + QStringLiteral(": ") + error);
  return false;
}

TOptionsSnapshot TOptions::Snapshot() const {
  std::lock_guard<std::mutex> lock(snapshotLock_);
  return snapshot_;
}

void TOptions::Publish() {
  auto snapshot = std::make_shared<const TOptionsData>(data_);
  std::lock_guard<std::mutex> lock(snapshotLock_);
  snapshot_ = std::move(snapshot);
}

namespace {
std::atomic<TOptions*> InstalledOptions{nullptr};
}

QString DefaultIniFilePath() { return AppDir + QStringLiteral("/Soriva.ini"); }

TOptions& Options() {
  if (TOptions* options = InstalledOptions.load(std::memory_order_acquire)) return *options;
  static TOptions defaults(QString(), nullptr);
  return defaults;
}

void SetOptions(TOptions* options) { InstalledOptions.store(options, std::memory_order_release); }

const QStringList& FontList() {
  static const QStringList fonts = [] {
    QStringList list;
    GetFonts(list);
    return list;
  }();
  return fonts;
}
