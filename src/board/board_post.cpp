/*
 * Builds the form fields of a post and steps through one posting round without doing any network
 * work itself. First returns the request to send; each answer goes to Next, which returns either
 * the confirmation request or nothing once Finish has set the verdict. FConfirmed limits the round
 * to one confirmation, so it makes two requests at most. Fields stay as text until EncodeFields,
 * which lets the log show them readable, and the log grows in the order of the steps.
 */
#include "board_post.h"

#include <QRegularExpression>

namespace {

constexpr auto ci = QRegularExpression::CaseInsensitiveOption;
const QString SubmitText = QStringLiteral("書き込む");

// Tries double-quoted, single-quoted and bare values, held in groups 2 to 4; group 1 still has the
// quotes. The name goes into the pattern unescaped, so it must not contain regular expression
// characters. A missing attribute gives an empty string.
QString AttributeOf(const QString& tag, const QString& name) {
  const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name), ci);
  const auto m = re.match(tag);
  if (!m.hasMatch()) return {};
  for (int i = 2; i <= 4; ++i)
    if (m.capturedStart(i) >= 0) return DecodeEntities(m.captured(i));
  return {};
}

QString TitleOf(const QString& html) {
  // The dot must match line breaks here, since a title may span lines. Without a title the capture
  // is empty, and Finish relies on that for its fallback.
  static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"), ci | QRegularExpression::DotMatchesEverythingOption);
  return title.match(html).captured(1).trimmed();
}

}  // namespace

TTextFields BoardPostFields(const QString& name, const QString& mail, const QString& body, const QString& bbs,
                            const QString& key) {
  return {{QStringLiteral("submit"), SubmitText}, {QStringLiteral("FROM"), name}, {QStringLiteral("mail"), mail},
          {QStringLiteral("MESSAGE"), body},      {QStringLiteral("bbs"), bbs},   {QStringLiteral("key"), key}};
}

TTextFields SupportPostFields(const QString& name, const QString& mail, const QString& body, const QString& dir,
                              const QString& bbs, const QString& key) {
  return {{QStringLiteral("BBS"), bbs},         {QStringLiteral("KEY"), key},   {QStringLiteral("DIR"), dir},
          {QStringLiteral("submit"), SubmitText}, {QStringLiteral("NAME"), name}, {QStringLiteral("MAIL"), mail},
          {QStringLiteral("MESSAGE"), body}};
}

// Keeps the order of the fields. Names are written as Latin-1, only values use the board's
// encoding.
TFormFields EncodeFields(const TTextFields& fields, THtmlEncoding encoding) {
  TFormFields out;
  for (const auto& [name, value] : fields) out.emplace_back(name.toLatin1(), EncodeBoardText(value, encoding));
  return out;
}

// The result is built from the page alone: the name, mail and message sent first are not merged
// in, so they go back only as far as the page repeats them in hidden fields.
std::optional<TTextFields> ParseConfirmForm(const QString& answer) {
  if (!answer.contains(QStringLiteral("書き込み確認"))) return std::nullopt;
  static const QRegularExpression input(QStringLiteral("<input\\b[^>]*>"), ci);
  TTextFields fields;
  QString submit;
  for (auto it = input.globalMatch(answer); it.hasNext();) {
    const QString tag = it.next().captured(0);
    const QString type = AttributeOf(tag, QStringLiteral("type")).toLower();
    const QString name = AttributeOf(tag, QStringLiteral("name"));
    // Repeated names are all kept, in page order. Of the submit buttons, the first with a
    // non-empty value is used.
    if (type == QLatin1String("hidden") && !name.isEmpty())
      fields.emplace_back(name, AttributeOf(tag, QStringLiteral("value")));
    else if (type == QLatin1String("submit") && submit.isEmpty())
      submit = AttributeOf(tag, QStringLiteral("value"));
  }
  // Must be tested before the submit value is appended, or the list would never be empty. A page
  // that has the heading but no hidden fields is thus no confirmation form.
  if (fields.empty()) return std::nullopt;
  fields.emplace_back(QStringLiteral("submit"), submit.isEmpty() ? SubmitText : submit);
  return fields;
}

TBoardPostRound::TBoardPostRound(QString url, QString referer, TTextFields fields, THtmlEncoding encoding)
    : FUrl(std::move(url)), FReferer(std::move(referer)), FFields(std::move(fields)), FEncoding(encoding) {}

void TBoardPostRound::LogFields(const TTextFields& fields) {
  for (const auto& [name, value] : fields) FLog << name + QLatin1Char('=') + value;
}

// Starts the round and its log. Nothing resets FConfirmed, FDone or FLog, so one object serves one
// round.
TPostStep TBoardPostRound::First() {
  FLog << QStringLiteral("-- 投稿送信 --") << QStringLiteral("URL=") + FUrl << QStringLiteral("Referer=") + FReferer;
  LogFields(FFields);
  return {FUrl, FReferer, EncodeFields(FFields, FEncoding)};
}

std::optional<TPostStep> TBoardPostRound::Next(const TBoardAnswer& answer) {
  // A failed request is never read as a confirmation page. A second confirmation page falls
  // through to Finish and ends the round.
  if (answer.Ok && !FConfirmed) {
    if (const auto confirm = ParseConfirmForm(answer.Text)) {
      FConfirmed = true;
      FLog << QString() << QStringLiteral("-- 書き込み確認フォーム受信 --") << answer.Text;
      FLog << QStringLiteral("-- 書き込み確認フォーム送信 --");
      LogFields(*confirm);
      return TPostStep{FUrl, FReferer, EncodeFields(*confirm, FEncoding)};
    }
  }
  Finish(answer);
  return std::nullopt;
}

void TBoardPostRound::Finish(const TBoardAnswer& answer) {
  FDone = true;
  FLog << QString() << QStringLiteral("-- 投稿結果 --");
  if (!answer.Error.isEmpty()) FLog << answer.Error;
  FLog << answer.Text;
  const QString title = TitleOf(answer.Text);
  // Success is read from the page title, in either of two spellings; the same words in the page
  // text do not count.
  const bool written = title.contains(QStringLiteral("書きこみました")) || title.contains(QStringLiteral("書き込みました"));
  FSucceeded = answer.Ok && written;
  if (FSucceeded) return;
  // The reasons are tried from the most specific to the most general: request error, repeated
  // confirmation, the page's own error text, its title, then a fixed sentence.
  if (!answer.Ok) {
    FFailure = QStringLiteral("送信できませんでした (%1)").arg(answer.Error);
  } else if (ParseConfirmForm(answer.Text)) {
    // Reached only with FConfirmed set, since Next would otherwise have answered the form.
    FFailure = QStringLiteral("書き込み確認が繰り返されました");
  } else {
    // Runs on text without tags, where <br> has become a line break that ends the message:
    // "<b>ERROR:</b> busy<br>wait" gives "busy". The full-width colon is accepted too.
    static const QRegularExpression error(QStringLiteral("ERROR\\s*[:：]\\s*([^<\\n]*)"), ci);
    const QString why = error.match(TagsToPlainText(answer.Text)).captured(1).trimmed();
    FFailure = !why.isEmpty() ? why : !title.isEmpty() ? title : QStringLiteral("書き込めませんでした");
  }
}
