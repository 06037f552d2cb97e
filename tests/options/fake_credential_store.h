#pragma once

#include <QMap>

#include "options/credential_store.h"

// A keyring in memory; Available false plays a desktop without a keyring service, WritesFail a
// keyring that still answers reads but refuses writes (one that went away during the session).
class TFakeCredentialStore : public TCredentialStore {
 public:
  explicit TFakeCredentialStore(bool available = true) : Available(available) {}
  TStatus Read(const QString& key, QString& value) override {
    if (!Available) return csUnavailable;
    if (!Entries.contains(key)) return csNotFound;
    value = Entries.value(key);
    return csOk;
  }
  TStatus Write(const QString& key, const QString& value) override {
    if (!Available || WritesFail) return csUnavailable;
    if (value.isEmpty())
      Entries.remove(key);
    else
      Entries[key] = value;
    ++Writes;
    return csOk;
  }
  // The entry whose key ends with section/key.
  QString Find(const QString& sectionKey) const {
    for (auto it = Entries.begin(); it != Entries.end(); ++it)
      if (it.key().endsWith(QLatin1Char(':') + sectionKey)) return it.value();
    return QString();
  }

  bool Available;
  bool WritesFail = false;
  QMap<QString, QString> Entries;
  int Writes = 0;
};
