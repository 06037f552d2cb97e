#pragma once
// Where credentials live: the system keyring (QtKeychain) or, in tests, a stand-in.

#include <QString>
#include <memory>

class TCredentialStore {
 public:
  enum TStatus { csOk, csNotFound, csUnavailable };
  virtual ~TCredentialStore() = default;
  virtual TStatus Read(const QString& key, QString& value) = 0;
  // An empty value removes the entry.
  virtual TStatus Write(const QString& key, const QString& value) = 0;
};

// The system keyring through QtKeychain (service "Soriva"). Each call waits for its job (at most
// a few seconds) in a local event loop; without a running keyring service it answers csUnavailable.
std::shared_ptr<TCredentialStore> KeychainCredentialStore();
