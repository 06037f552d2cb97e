#pragma once
// Posting to a board: the form fields, and one post round with its confirmation step. The first
// POST's answer may be a confirmation page ("書き込み確認"); its hidden fields and submit value are
// sent back once to the same address. The round ends with the service's verdict, and the log of
// everything sent and received.

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "board/board_text.h"
#include "board/http_thread.h"

using TTextFields = std::vector<std::pair<QString, QString>>;

// The board's fields: submit, FROM, mail, MESSAGE, bbs, key.
TTextFields BoardPostFields(const QString& name, const QString& mail, const QString& body, const QString& bbs,
                            const QString& key);
// The support board's fields: BBS, KEY, DIR, submit, NAME, MAIL, MESSAGE.
TTextFields SupportPostFields(const QString& name, const QString& mail, const QString& body, const QString& dir,
                              const QString& bbs, const QString& key);
TFormFields EncodeFields(const TTextFields& fields, THtmlEncoding encoding);
// The hidden fields and the submit value of a confirmation page; nothing when it is none.
std::optional<TTextFields> ParseConfirmForm(const QString& answer);

struct TPostStep {
  QString Url;
  QString Referer;
  TFormFields Fields;
};

class TBoardPostRound {
 public:
  TBoardPostRound(QString url, QString referer, TTextFields fields, THtmlEncoding encoding);

  TPostStep First();
  // The answer to the last step: the confirmation step, or nothing when the round is over.
  std::optional<TPostStep> Next(const TBoardAnswer& answer);

  bool Done() const { return FDone; }
  bool Succeeded() const { return FSucceeded; }
  // Why it failed, for the user; empty on success.
  const QString& Failure() const { return FFailure; }
  const QStringList& Log() const { return FLog; }

 private:
  void LogFields(const TTextFields& fields);
  void Finish(const TBoardAnswer& answer);

  QString FUrl;
  QString FReferer;
  TTextFields FFields;
  THtmlEncoding FEncoding;
  bool FConfirmed = false;
  bool FDone = false;
  bool FSucceeded = false;
  QString FFailure;
  QStringList FLog;
};
