/*
 * Plays a small bulletin-board service from memory. Answer picks a handler by path: the menu, the
 * boards and posting to them speak Shift-JIS, the support thread EUC-JP. Text is held as QString,
 * already escaped for HTML, and encoded on its way out, while posted forms are decoded with the
 * same code on the way in. One mutex guards the threads, the support lines and the confirmation
 * counter. It is not recursive, so Thread, Subject and Dat leave the locking to their callers.
 */
#include "sim/sim_board.h"

#include <QRegularExpression>
#include <QTextCodec>

#include "common/clock.h"

namespace {

// CP932 is the Windows form of Shift-JIS. It has codes for the circled digits in the sample posts,
// which plain Shift-JIS lacks.
QByteArray Sjis(const QString& text) { return QTextCodec::codecForName("CP932")->fromUnicode(text); }
QString FromSjis(const QByteArray& bytes) { return QTextCodec::codecForName("CP932")->toUnicode(bytes); }
QByteArray Euc(const QString& text) { return QTextCodec::codecForName("EUC-JP")->fromUnicode(text); }
QString FromEuc(const QByteArray& bytes) { return QTextCodec::codecForName("EUC-JP")->toUnicode(bytes); }

TSimAnswer Page(const QByteArray& body, const QByteArray& contentType, int status = 200) {
  TSimAnswer a;
  a.Status = status;
  a.Body = body;
  a.ContentType = contentType;
  return a;
}

// application/x-www-form-urlencoded, values decoded by the page's code.
std::map<QString, QString> FormOf(const QByteArray& body, QString (*decode)(const QByteArray&)) {
  std::map<QString, QString> form;
  for (const QByteArray& pair : body.split('&')) {
    const int eq = pair.indexOf('=');
    // Drops pairs without "=" (-1) and pairs with an empty name (0).
    if (eq <= 0) continue;
    // The plus signs are replaced before percent-decoding; the other way round, an encoded plus
    // would become a space too. "a%2Bb+c" gives "a+b c".
    auto part = [](QByteArray b) { return QByteArray::fromPercentEncoding(b.replace('+', ' ')); };
    // When a name comes twice, the later value wins.
    form[QString::fromLatin1(part(pair.left(eq)))] = decode(part(pair.mid(eq + 1)));
  }
  return form;
}

// Escapes first and adds the line-break tags afterwards, so that those stay markup: "a<b", CR, LF,
// "c" becomes "a&lt;b <br> c". Escaping also keeps a typed "<>" from splitting the stored line
// into extra fields.
QString Escape(const QString& text) {
  QString t = text.toHtmlEscaped();
  t.remove(QLatin1Char('\r'));
  return t.replace(QLatin1Char('\n'), QStringLiteral(" <br> "));
}

QString DateNow() {
  // The full time has 23 characters; 22 keep hundredths of a second, as in "2026/12/14
  // 21:03:10.51".
  return Clock().NowJst().ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz")).left(22) + QStringLiteral(" ID:SimUser0");
}

// Callers send this page with status 200, so a client has to recognise a failed post by its text.
QString ErrorPage(const QString& why) {
  return QStringLiteral("<html><head><title>ＥＲＲＯＲ！</title></head><body><b>ERROR: %1</b></body></html>").arg(why);
}

const QString Written = QStringLiteral("<html><head><title>書きこみました。</title></head><body>書きこみが終わりました。</body></html>");

}  // namespace

std::vector<TIniSetting> SimBoardSettings() {
  return {{QStringLiteral("5chBrowser"), QStringLiteral("Enabled"), QStringLiteral("1")},
          {QStringLiteral("5chBrowser"), QStringLiteral("TitleMarkDomain"), QStringLiteral("sim.board")}};
}

TSimBoard::TSimBoard() {
  const QString d1 = QStringLiteral("2026/12/14(月) 21:03:10.51 ID:Qk3aB1cd0");
  const QString d2 = QStringLiteral("2026/12/14(月) 21:04:55.02 ID:Zx8yW2ef0");
  TBoard quake{QStringLiteral("地震速報"), {}};
  // Titles and lines are stored just as they go out, since Subject and Dat escape nothing: new
  // sample text must hold its entities already. The fields of a line are name, mail, date with ID,
  // and text; Dat adds the title.
  quake.Threads.push_back(
      {QStringLiteral("1765713790"), QStringLiteral("地震速報スレ Part12 [転載禁止]&#169;sim.board"),
       {QStringLiteral("名無しさん<>sage<>") + d1 + QStringLiteral("<> 震度３を観測しました。揺れは１０秒くらい～ <br> 気象庁: https://www.jma.go.jp/ "),
        QStringLiteral("<b>観測者</b> ◆Tr1p<><>") + d2 + QStringLiteral("<> <a href=\"../test/read.cgi/quake/1765713790/1\" rel=\"noopener noreferrer\" target=\"_blank\">&gt;&gt;1</a> こちらも揺れた ①② "),
        QStringLiteral("名無しさん<>sage<>") + d2 + QStringLiteral("<> 1 &lt; 2 と &amp;lt; は文字のまま "),
        QStringLiteral("あぼーん<>あぼーん<>あぼーん<>あぼーん")}});
  quake.Threads.push_back({QStringLiteral("1765000000"), QStringLiteral("地震速報スレ Part11"),
                           {QStringLiteral("名無しさん<><>") + d1 + QStringLiteral("<> 前スレです ")}});
  quake.Threads.push_back({QStringLiteral("1765600000"), QStringLiteral("緊急地震速報を語るスレ"),
                           {QStringLiteral("名無しさん<><>") + d1 + QStringLiteral("<> ＥＥＷの話 ")}});
  FBoards[QStringLiteral("quake")] = quake;
  FBoards[QStringLiteral("volcano")] = {QStringLiteral("火山"),
                                        {{QStringLiteral("1765400000"), QStringLiteral("火山カメラ実況"),
                                          {QStringLiteral("名無しさん<><>") + d1 + QStringLiteral("<> 噴煙が見える ")}}}};
  // A support line has seven fields: number, name, mail, date, text, title and ID. The title is
  // filled on the first line only.
  FSupport = {QStringLiteral("1<>管理人<><>2026/12/01(火) 10:00:00<>Soriva サポートスレッドです。<br>不具合はこちらへ～<>Soriva サポート<>adm0001"),
              QStringLiteral("2<>利用者<>sage<>2026/12/02(水) 12:34:56<>地図の色を変えるには？ <b>設定</b>から①<><>usr0002")};
}

std::optional<TSimAnswer> TSimBoard::Answer(const TSimRequest& request, const QString& path) {
  // Empty parts are skipped, so a trailing slash makes no difference to the paths matched by
  // parts. The menu and posting paths are compared whole.
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (path == QLatin1String("/bbsmenu.html")) return Menu(request);
  if (path == QLatin1String("/test/bbs.cgi") && request.Method == "POST") return Post(request);
  // With another script or method the request falls through to the board lookup, where "bbs" is no
  // board, and so ends as nothing.
  if (parts.size() == 5 && parts[0] == QLatin1String("bbs") && parts[2] == QLatin1String(SupportDir) &&
      parts[3] == QLatin1String(SupportBbs) && parts[4] == QLatin1String(SupportKey)) {
    if (parts[1] == QLatin1String("rawmode.cgi") && request.Method == "GET") return SupportRaw();
    if (parts[1] == QLatin1String("write.cgi") && request.Method == "POST") return SupportWrite(request, parts);
  }
  // Taken only here because Post and the support handlers above lock the mutex themselves; locking
  // earlier would make them lock it twice.
  std::lock_guard lock(FMutex);
  const auto board = parts.isEmpty() ? FBoards.end() : FBoards.find(parts[0]);
  if (board == FBoards.end()) return std::nullopt;
  if (parts.size() == 2 && parts[1] == QLatin1String("subject.txt")) return Subject(board->second);
  if (parts.size() == 3 && parts[1] == QLatin1String("dat") && parts[2].endsWith(QLatin1String(".dat")))
    for (const TThread& t : board->second.Threads)
      if (t.Key + QStringLiteral(".dat") == parts[2]) return Dat(t);
  // The board exists but the file does not, so this is a 404 rather than nothing.
  return Page("<html><body>Not Found</body></html>", "text/html", 404);
}

TSimAnswer TSimBoard::Menu(const TSimRequest& request) const {
  // The links repeat the Host header, so they lead back to the address and port the client used.
  // The "other" link names a board that FBoards does not hold.
  const QString root = QStringLiteral("http://") + QString::fromLatin1(request.Header("Host")) + QLatin1Char('/');
  QString html = QStringLiteral(
      "<HTML><HEAD><TITLE>BBS MENU</TITLE></HEAD><BODY>\n<FORM method=GET action=\"/search\"><INPUT type=text name=q></FORM>\n"
      "<BR><B>地震</B><BR>\n<A HREF=%1quake/>地震速報</A><br>\n<a href=\"%1volcano/\">火山</a><br>\n"
      "<br><b>その他</b><br>\n<a href=\"javascript:void(0)\">壊れた板</a><br>\n"
      "<br><br><b>他のサイト</b><br>\n<a href=\"%1other/\">外部</a>\n</BODY></HTML>\n").arg(root);
  return Page(Sjis(html), "text/html; charset=Shift_JIS");
}

TSimAnswer TSimBoard::Subject(const TBoard& board) const {
  QString text;
  for (const TThread& t : board.Threads)
    text += t.Key + QStringLiteral(".dat<>") + t.Title + QStringLiteral(" (") + QString::number(t.Lines.size()) + QStringLiteral(")\n");
  return Page(Sjis(text), "text/plain; charset=Shift_JIS");
}

TSimAnswer TSimBoard::Dat(const TThread& thread) const {
  QString text;
  for (size_t i = 0; i < thread.Lines.size(); ++i)
    text += thread.Lines[i] + QStringLiteral("<>") + (i == 0 ? thread.Title : QString()) + QLatin1Char('\n');
  return Page(Sjis(text), "text/plain; charset=Shift_JIS");
}

// The caller must hold FMutex for as long as it uses the pointer, which points into the board's
// vector. Gives null for an unknown board or key.
TSimBoard::TThread* TSimBoard::Thread(const QString& board, const QString& key) {
  const auto b = FBoards.find(board);
  if (b == FBoards.end()) return nullptr;
  for (TThread& t : b->second.Threads)
    if (t.Key == key) return &t;
  return nullptr;
}

// Posting takes two rounds, told apart by the "yuki" field. Without it nothing is stored and the
// form comes back with a new token; with it, the token must match the cookie before the line is
// added. Both rounds check the thread and the text first.
TSimAnswer TSimBoard::Post(const TSimRequest& request) {
  const QByteArray sjisHtml = "text/html; charset=Shift_JIS";
  // Not const, because operator[] adds a missing field as an empty text, which the checks below
  // rely on.
  auto form = FormOf(request.Body, &FromSjis);
  std::lock_guard lock(FMutex);
  TThread* thread = Thread(form["bbs"], form["key"]);
  if (!thread) return Page(Sjis(ErrorPage(QStringLiteral("該当するスレッドは存在しません。"))), sjisHtml);
  if (form["MESSAGE"].trimmed().isEmpty()) return Page(Sjis(ErrorPage(QStringLiteral("本文がありません！"))), sjisHtml);
  const QByteArray cookie = request.Header("Cookie");
  const auto token = form.find(QStringLiteral("yuki"));
  if (token == form.end()) {
    // The confirmation round: every field comes back hidden, with a token also set as a cookie.
    const QString t = QStringLiteral("sim%1").arg(++FConfirmations);
    QString html = QStringLiteral("<html><head><title>■ 書き込み確認 ■</title></head><body><form method=POST action=\"../test/bbs.cgi\">\n");
    for (const auto& [name, value] : form)
      if (name != QLatin1String("submit"))
        html += QStringLiteral("<input type=hidden name=\"%1\" value=\"%2\">\n").arg(name, value.toHtmlEscaped());
    html += QStringLiteral("<input type=hidden name=\"yuki\" value=\"%1\">\n<input type=submit value=\"上記全てを承諾して書き込む\" name=\"submit\"></form></body></html>\n").arg(t);
    TSimAnswer a = Page(Sjis(html), sjisHtml);
    a.Headers.emplace_back("Set-Cookie", "SIMCONFIRM=" + t.toLatin1() + "; Path=/");
    return a;
  }
  if (!cookie.contains("SIMCONFIRM=" + token->second.toLatin1()))
    return Page(Sjis(ErrorPage(QStringLiteral("クッキーが確認できません。"))), sjisHtml);
  thread->Lines.push_back(Escape(form["FROM"].isEmpty() ? QStringLiteral("名無しさん") : form["FROM"]) + QStringLiteral("<>") +
                          Escape(form["mail"]) + QStringLiteral("<>") + DateNow() + QStringLiteral("<> ") +
                          Escape(form["MESSAGE"]) + QLatin1Char(' '));
  return Page(Sjis(Written), sjisHtml);
}

TSimAnswer TSimBoard::SupportRaw() const {
  std::lock_guard lock(FMutex);
  QString text;
  for (const QString& l : FSupport) text += l + QLatin1Char('\n');
  return Page(Euc(text), "text/plain; charset=EUC-JP");
}

// Writes in one round, without a confirmation. The parts must be the five that Answer matched, and
// the form has to name the same thread as the path.
TSimAnswer TSimBoard::SupportWrite(const TSimRequest& request, const QStringList& parts) {
  const QByteArray eucHtml = "text/html; charset=EUC-JP";
  auto form = FormOf(request.Body, &FromEuc);
  if (form["DIR"] != parts[2] || form["BBS"] != parts[3] || form["KEY"] != parts[4])
    return Page(Euc(ErrorPage(QStringLiteral("スレッドが違います。"))), eucHtml);
  if (form["MESSAGE"].trimmed().isEmpty()) return Page(Euc(ErrorPage(QStringLiteral("本文がありません！"))), eucHtml);
  std::lock_guard lock(FMutex);
  // The number is taken under the same lock as the push, so numbers run without gaps: after the
  // two sample lines, the first post is 3, with ID "sim3".
  const QString number = QString::number(FSupport.size() + 1);
  FSupport.push_back(number + QStringLiteral("<>") + Escape(form["NAME"].isEmpty() ? QStringLiteral("名無し") : form["NAME"]) +
                     QStringLiteral("<>") + Escape(form["MAIL"]) + QStringLiteral("<>") + DateNow().left(19) +
                     QStringLiteral("<>") + Escape(form["MESSAGE"]).replace(QStringLiteral(" <br> "), QStringLiteral("<br>")) +
                     QStringLiteral("<><>sim") + number);
  return Page(Euc(Written), eucHtml);
}

// Counts the sample lines as well, so a test should compare with the count before its post.
int TSimBoard::PostCount(const QString& board, const QString& key) const {
  std::lock_guard lock(FMutex);
  const auto b = FBoards.find(board);
  if (b == FBoards.end()) return 0;
  for (const TThread& t : b->second.Threads)
    if (t.Key == key) return int(t.Lines.size());
  return 0;
}

int TSimBoard::SupportPostCount() const {
  std::lock_guard lock(FMutex);
  return int(FSupport.size());
}
