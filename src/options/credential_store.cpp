/*
 * Turns QtKeychain's asynchronous jobs into blocking calls that read, write or remove one
 * credential. Each call on TKeychainStore builds a job, RunJob drives it in a local event loop
 * until it finishes or the time limit passes, and StatusOf folds the library's errors into three
 * answers. Auto-delete is switched off on each job, so its error and text can still be read after
 * it has finished.
 */
#include "options/credential_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
constexpr int JobTimeoutMs = 5000;
const QString ServiceName = QStringLiteral("Soriva");

TCredentialStore::TStatus StatusOf(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError: return TCredentialStore::csOk;
    case QKeychain::EntryNotFound: return TCredentialStore::csNotFound;
    default: return TCredentialStore::csUnavailable;
  }
}

// Runs a job to its end; false when it did not finish in time.
bool RunJob(QKeychain::Job* job) {
  QEventLoop loop;
  bool finished = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  QTimer::singleShot(JobTimeoutMs, &loop, &QEventLoop::quit);
  job->start();
  // A job that finishes inside start() has already called quit(), which does nothing to a loop not
  // yet running; exec() would then wait for the timer.
  if (!finished) loop.exec();
  return finished;
}

class TKeychainStore final : public TCredentialStore {
 public:
  TStatus Read(const QString& key, QString& value) override {
    if (!QCoreApplication::instance()) return csUnavailable;
    auto* job = new QKeychain::ReadPasswordJob(ServiceName);
    job->setAutoDelete(false);
    job->setKey(key);
    if (!RunJob(job)) {
      // The job may still be running, so its deletion is left to the event loop.
      job->deleteLater();
      return csUnavailable;
    }
    const TStatus status = StatusOf(job->error());
    if (status == csOk) value = job->textData();
    delete job;
    return status;
  }

  TStatus Write(const QString& key, const QString& value) override {
    if (!QCoreApplication::instance()) return csUnavailable;
    QKeychain::Job* job;
    if (value.isEmpty()) {
      auto* del = new QKeychain::DeletePasswordJob(ServiceName);
      del->setKey(key);
      job = del;
    } else {
      auto* write = new QKeychain::WritePasswordJob(ServiceName);
      write->setKey(key);
      write->setTextData(value);
      job = write;
    }
    job->setAutoDelete(false);
    if (!RunJob(job)) {
      job->deleteLater();
      return csUnavailable;
    }
    TStatus status = StatusOf(job->error());
    if (value.isEmpty() && status == csNotFound) status = csOk;  // nothing to remove
    delete job;
    return status;
  }
};
}  // namespace

std::shared_ptr<TCredentialStore> KeychainCredentialStore() { return std::make_shared<TKeychainStore>(); }
