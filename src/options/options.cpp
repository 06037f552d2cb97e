/*
 * Loads the settings model from the INI image and the credential store, hands out immutable copies
 * of it, and writes it back. Construction reads the categories, then settles the credentials, and
 * ends by publishing the first snapshot. After that a property setter republishes through the
 * hook, while Save carries the values into the image and changed credentials into the store before
 * the file is written. One atomic pointer selects the model that Options() returns.
 */
#include "options/options.h"

#include <QFile>
#include <atomic>

#include "common/globals.h"
#include "common/log.h"
#include "common/platform.h"
#include "common/scramble.h"

// Loading, saving and the change hooks all walk this list, so a category left out of it would be
// neither read, written nor published. The pointers lead into this object and last no longer than
// it does.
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

// The value of a credential key as an INI file of an earlier version holds it. The Twitter tokens
// were always stored scrambled; the password was stored in the clear or, by the former no-keyring
// fallback, scrambled, which is recognised by decoding to readable text that scrambles back to
// the same key.
QString Unscramble(const QString& text, bool alwaysScrambled) {
  if (text.isEmpty()) return QString();
  const QByteArray raw = text.toLatin1();
  const QByteArray plain = Decrypt(raw);
  if (alwaysScrambled) return QString::fromUtf8(plain);
  // Text passes as scrambled only if decoding changes it and encoding the result gives the same
  // bytes again; otherwise it is taken as clear text.
  if (plain == raw || Encrypt(plain) != raw) return text;
  const QString decoded = QString::fromUtf8(plain);
  // fromUtf8 substitutes replacement characters for invalid bytes, so a differing round trip shows
  // that the decoded bytes were not UTF-8.
  if (decoded.toUtf8() != plain) return text;
  for (const QChar c : decoded)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_NotAssigned) return text;
  return decoded;
}
}  // namespace

TOptions::TOptions(const QString& iniFilePath, std::shared_ptr<TCredentialStore> credentials)
    : FIniFilePath(iniFilePath),
      FIni(iniFilePath.isEmpty() ? TIniFile() : TIniFile(iniFilePath)),
      FCredentials(std::move(credentials)) {
  for (TOptionsItemList* list : FData.Categories()) list->ReadIni(FIni);
  // The entries point at items inside FData, so its lists must not be reallocated while this
  // object lives.
  if (auto* item = FindItem(FData.LPKyoshinAccess, QStringLiteral("Password")))
    FCredentialItems.push_back({item, lfClearOrScrambled});
  if (auto* item = FindItem(FData.Twitter, QStringLiteral("AccessToken")))
    FCredentialItems.push_back({item, lfScrambled});
  if (auto* item = FindItem(FData.Twitter, QStringLiteral("AccessTokenSecret")))
    FCredentialItems.push_back({item, lfScrambled});
  for (const char* key : {"ConsumerKey", "ConsumerSecret"})
    if (auto* item = FindItem(FData.Twitter, QString::fromLatin1(key)))
      FCredentialItems.push_back({item, lfClear});
  LoadCredentials();
  for (TOptionsItemList* list : FData.Categories()) list->SetOnValueSet([this] { Publish(); });
  Publish();
}

TOptions::~TOptions() { Save(); }

QString TOptions::CredentialKey(const TOptionsItem& item) const {
  // The path is part of the key, so two INI files keep separate entries: path P, section S and key
  // K give "P:S/K".
  return FIniFilePath + QLatin1Char(':') + item.Section() + QLatin1Char('/') + item.KeyName();
}

void TOptions::KeyringUnavailable() {
  // The flag is never cleared: after one failure the store is left alone for the life of this
  // object, and the log gets a single line.
  if (FKeyringDown) return;
  FKeyringDown = true;
  WriteLog(ltError, QStringLiteral("TOptions.Credentials"),
           QStringLiteral("no keyring service; credentials are kept for this session only"));
}

void TOptions::LoadCredentials() {
  for (TCredential& c : FCredentialItems) {
    const QString iniText = FIni.ReadString(c.Item->Section(), c.Item->KeyName(), QString());
    // A value still in the file (an earlier version's, or typed there by hand) is taken; the next
    // save moves it out of the file.
    const QString fromIni = c.LegacyForm == lfClear ? iniText : Unscramble(iniText, c.LegacyForm == lfScrambled);
    // Set before the keyring is asked, so the file's value stands when there is no store, no entry
    // or no answer. It also replaces the raw, possibly scrambled text that ReadIni loaded.
    c.Item->SetValue(fromIni);
    if (FIniFilePath.isEmpty()) continue;
    if (!FCredentials) {
      KeyringUnavailable();
      continue;
    }
    if (FKeyringDown) continue;
    QString stored;
    switch (FCredentials->Read(CredentialKey(*c.Item), stored)) {
      case TCredentialStore::csOk:
        // Remembered even when the file's value wins: WriteAll then sees the difference and writes
        // the newer value to the keyring.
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
  for (TOptionsItemList* list : FData.Categories()) {
    for (int i = 0; i < list->Count(); ++i) {
      TOptionsItem& item = list->Item(i);
      auto credential = std::find_if(FCredentialItems.begin(), FCredentialItems.end(),
                                     [&](const TCredential& c) { return c.Item == &item; });
      if (credential == FCredentialItems.end()) {
        item.WriteIni(FIni);
        continue;
      }
      // The file never holds a credential; without a keyring the model keeps it for the session.
      const QString value = item.Value().toString();
      // StoredValue stays empty when no entry was found, so an empty credential causes no write,
      // while clearing a stored one differs and removes the entry.
      if (FCredentials && !FKeyringDown && value != credential->StoredValue) {
        if (FCredentials->Write(CredentialKey(item), value) == TCredentialStore::csOk)
          credential->StoredValue = value;
        else
          KeyringUnavailable();
      }
      FIni.WriteString(item.Section(), item.KeyName(), QString());
    }
  }
}

bool TOptions::Save() {
  if (FIniFilePath.isEmpty()) return true;
  // This has to come before the Modified test, which reports changes to the INI image and not to
  // the model.
  WriteAll();
  if (!FIni.Modified() && QFile::exists(FIniFilePath)) return true;
  QString error;
  if (FIni.UpdateFile(&error)) return true;
  WriteLog(ltError, QStringLiteral("TOptions.Save"), FIniFilePath + QStringLiteral(": ") + error);
  return false;
}

TOptionsSnapshot TOptions::Snapshot() const {
  std::lock_guard<std::mutex> lock(FSnapshotLock);
  return FSnapshot;
}

void TOptions::Publish() {
  // The copy is made outside the lock, so readers wait only for the pointer exchange. It reads the
  // live model and therefore belongs on the GUI thread; a reader holding the old snapshot keeps it
  // alive.
  auto snapshot = std::make_shared<const TOptionsData>(FData);
  std::lock_guard<std::mutex> lock(FSnapshotLock);
  FSnapshot = std::move(snapshot);
}

namespace {
std::atomic<TOptions*> InstalledOptions{nullptr};
}

QString SessionOnlyCredentialNote() {
  return QStringLiteral("キーリングがないため、このセッションの間だけ保持します（保存されません）");
}

QString DefaultIniFilePath() { return AppDir + QStringLiteral("/Soriva.ini"); }

TOptions& Options() {
  // The acquire pairs with the release in SetOptions: a thread that sees the pointer also sees the
  // model as it was built.
  if (TOptions* options = InstalledOptions.load(std::memory_order_acquire)) return *options;
  // The null store is never reached, because LoadCredentials and Save both stop early on the empty
  // path.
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
