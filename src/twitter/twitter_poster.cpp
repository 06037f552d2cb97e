/*
 * Turns program events into posts and sends them from a worker. Observe and GifSaved ask the
 * planner for posts under FMutex, queue them and wake the worker; Execute adds warnings that have
 * gone quiet, takes the queue and sends it with the lock released. The planner and queue are
 * shared and need FMutex, while FBot and its remembered settings belong to the worker. A post's
 * key is marked done when it is planned, so a failed post is not tried again.
 */
#include "twitter/twitter_poster.h"

#include <QFileInfo>

#include "common/clock.h"
#include "common/globals.h"
#include "common/log.h"
#include "options/options.h"
#include "twitter/oauth.h"

namespace {
const QString Place = QStringLiteral("TTwitterPoster");

// The stored value wins. An unset variable gives an empty string, which later makes Complete()
// false.
QString Either(const QString& stored, const char* variable) {
  return stored.isEmpty() ? qEnvironmentVariable(variable) : stored;
}

QString KindName(TPostKind kind) {
  switch (kind) {
    case pkEEW: return QStringLiteral("EEW");
    case pkMonitor: return QStringLiteral("Monitor");
    case pkEEWGif: return QStringLiteral("EEWGif");
    case pkVolCam: return QStringLiteral("VolCam");
    case pkJMA: return QStringLiteral("JMA");
  }
  return QString();
}
}  // namespace

TTwitterCredentials TwitterCredentials(const TOptionsData& o) {
  // Filled by position into four strings, so a swapped pair would still compile; the order is that
  // of the struct's fields.
  return {Either(o.Twitter.ConsumerKey(), "SORIVA_X_CONSUMER_KEY"),
          Either(o.Twitter.ConsumerSecret(), "SORIVA_X_CONSUMER_SECRET"),
          Either(o.Twitter.AccessToken(), "SORIVA_X_ACCESS_TOKEN"),
          Either(o.Twitter.AccessTokenSecret(), "SORIVA_X_ACCESS_TOKEN_SECRET")};
}

TTwitterEndpoints TwitterEndpoints(const TOptionsData& o) {
  const TOptionsTwitter& t = o.Twitter;
  // Seven strings by position again, in the field order of TTwitterEndpoints.
  return {t.RequestTokenURL(), t.AuthorizeURL(), t.AccessTokenURL(), t.PostURL(),
          t.MediaUploadURL(),  t.TimelineURL(),  t.ConfigurationURL()};
}

TTwitterPostSettings TwitterPostSettings(const TOptionsData& o) {
  const TOptionsTwitter& t = o.Twitter;
  TTwitterPostSettings s;
  s.FeatureOn = o.Basic.TwitterBotEnabled();
  // Both arrays are read with a TPostKind as index, so their order must follow that enum. The
  // GIF's template stays empty because GifSaved composes its own text.
  s.Enabled = {t.EEWEnabled(), t.MonitorEnabled(), t.EEWGifEnabled(), t.VolCamEnabled(), t.JMAEnabled()};
  s.Templates = {SplitTemplate(t.EEWItems()), SplitTemplate(t.MonitorItems()), QStringList(),
                 SplitTemplate(t.VolCamItems()), SplitTemplate(t.JMAItems())};
  s.PostsPerHour = t.PostsPerHour();
  s.Credentials = TwitterCredentials(o);
  s.Endpoints = TwitterEndpoints(o);
  return s;
}

TPlannedPost TPostPlanner::EEWPost(const THookEvent& e, const TTwitterPostSettings& s, TDateTime now) {
  TTemplateValues values = EEWTemplateValues(e, now);
  TPlannedPost post{pkEEW, QStringLiteral("eew ") + e.ReportID, RenderTemplate(s.Templates[pkEEW], values), QString()};
  // Marked done even if the text comes out empty and the caller drops the post, so a template
  // filled in later does not revive this warning.
  FDone.insert(post.Key);
  // Must come last: when Event calls, e refers to Latest inside this very entry and is gone after
  // the erase.
  FPending.erase(e.ReportID);
  return post;
}

std::vector<TPlannedPost> TPostPlanner::Event(const THookEvent& e, const TTwitterPostSettings& s, TDateTime now) {
  std::vector<TPlannedPost> posts;
  if (!s.FeatureOn || e.IsTraining) return posts;
  switch (e.Kind) {
    case hkEEWFirst: case hkEEWUpdate: case hkEEWFinal: {
      if (e.ReportID.isEmpty()) break;
      // Remembered before the checks below, so a GIF's text has its epicentre and magnitude even
      // when warning posts are off.
      FLastWarning = e;
      if (!s.Enabled[pkEEW] || FDone.count(QStringLiteral("eew ") + e.ReportID)) break;
      TPending& p = FPending[e.ReportID];
      // A zero Seen marks an entry just created. Otherwise the higher number wins, and an equal
      // one replaces: reports 1, 3, 2 keep 3. Any arrival still restarts the quiet span, as Seen
      // is set afterwards.
      if (p.Seen.IsZero() || e.ReportNo >= p.Latest.ReportNo) p.Latest = e;
      p.Seen = now;
      if (e.IsFinal) posts.push_back(EEWPost(p.Latest, s, now));
      break;
    }
    case hkEEWCancelled:
      // A cancelled warning is not posted, and no later report of it is.
      FPending.erase(e.ReportID);
      // The same key EEWPost uses, so the check on later reports finds it.
      FDone.insert(QStringLiteral("eew ") + e.ReportID);
      break;
    case hkShakingEnd: {
      // Keyed by the part before the first dash, so summaries "A-1" and "A-2" make one post.
      const QString key = QStringLiteral("monitor ") + e.Summary.section(QLatin1Char('-'), 0, 0);
      // The insert stands last on purpose: a summary refused by the earlier tests does not use up
      // its key.
      if (!s.Enabled[pkMonitor] || e.Summary.isEmpty() || !FDone.insert(key).second) break;
      TTemplateValues values = MonitorTemplateValues(e, now);
      posts.push_back({pkMonitor, key, RenderTemplate(s.Templates[pkMonitor], values), QString()});
      break;
    }
    case hkHistoryEntry: {
      // Time to the minute plus epicentre: a repeated entry makes no second post.
      const QString key = QStringLiteral("jma ") + e.OccurTime.ToString(QStringLiteral("yyyyMMddhhmm")) + e.Epicenter;
      if (!s.Enabled[pkJMA] || !FDone.insert(key).second) break;
      TTemplateValues values = JMATemplateValues(e, now);
      posts.push_back({pkJMA, key, RenderTemplate(s.Templates[pkJMA], values), QString()});
      break;
    }
    default: break;
  }
  // An empty template makes no post.
  std::erase_if(posts, [](const TPlannedPost& p) { return p.Text.isEmpty(); });
  return posts;
}

// One post per path. The text is the fixed title, then the last warning's epicentre on a new line
// and its magnitude to one decimal, each only if known.
std::vector<TPlannedPost> TPostPlanner::GifSaved(const QString& path, const TTwitterPostSettings& s, TDateTime) {
  const QString key = QStringLiteral("gif ") + path;
  if (!s.FeatureOn || !s.Enabled[pkEEWGif] || !FDone.insert(key).second) return {};
  QString text = QStringLiteral("緊急地震速報 GIFアニメ");
  if (!FLastWarning.Epicenter.isEmpty()) text += QStringLiteral("\n") + FLastWarning.Epicenter;
  if (FLastWarning.Magnitude) text += QStringLiteral(" M") + QString::number(*FLastWarning.Magnitude, 'f', 1);
  return {{pkEEWGif, key, text, path}};
}

std::vector<TPlannedPost> TPostPlanner::Tick(const TTwitterPostSettings& s, TDateTime now) {
  std::vector<TPlannedPost> posts;
  // Copies are collected first because EEWPost erases from FPending, which must not happen while
  // looping over it.
  std::vector<THookEvent> due;
  for (const auto& [id, p] : FPending)
    if (now - p.Seen >= QuietSpan) due.push_back(p.Latest);
  for (const THookEvent& e : due) {
    // With posting switched off the warning is dropped without being marked done, so a later
    // report can start it afresh.
    if (s.FeatureOn && s.Enabled[pkEEW]) posts.push_back(EEWPost(e, s, now));
    else FPending.erase(e.ReportID);
  }
  std::erase_if(posts, [](const TPlannedPost& p) { return p.Text.isEmpty(); });
  return posts;
}

TDateTime TPostPlanner::NextDue() const {
  TDateTime next;
  // The earliest end of a quiet span: last reports at 12:00:00 and 12:00:20 give 12:01:00.
  for (const auto& [id, p] : FPending)
    if (next.IsZero() || p.Seen + QuietSpan < next) next = p.Seen + QuietSpan;
  return next;
}

// A sliding hour: times are added in order, so the oldest is in front. With a limit of 2 and posts
// at 12:00 and 12:30, the next fits from 13:00.
bool TPostPlanner::Admit(int postsPerHour, TDateTime now) {
  while (!FSent.empty() && now - FSent.front() >= std::chrono::hours(1)) FSent.pop_front();
  // A limit of zero or less counts as one.
  if (int(FSent.size()) >= std::max(1, postsPerHour)) return false;
  FSent.push_back(now);
  return true;
}

// The worker starts in the body, once all members exist. FSettings is called from the worker and
// from callers' threads, so it must allow both.
TTwitterPoster::TTwitterPoster(TSettingsFn settings) : FSettings(std::move(settings)) {
  FWorker.Start([this] { Execute(); });
}

// Stops the worker while the members Execute uses are still alive.
TTwitterPoster::~TTwitterPoster() { FWorker.Stop(); }

void TTwitterPoster::Observe(const THookEvent& event) {
  const TTwitterPostSettings s = FSettings();
  if (!s.FeatureOn) return;
  std::lock_guard<std::mutex> lock(FMutex);
  for (TPlannedPost& p : FPlanner.Event(event, s, Clock().NowJst())) FQueue.push_back(std::move(p));
  // Wakes the worker even if nothing was queued: a new pending warning changes NextDue, and the
  // worker may be waiting without a deadline.
  FWorker.Notify();
}

void TTwitterPoster::GifSaved(const QString& path) {
  const TTwitterPostSettings s = FSettings();
  std::lock_guard<std::mutex> lock(FMutex);
  for (TPlannedPost& p : FPlanner.GifSaved(path, s, Clock().NowJst())) FQueue.push_back(std::move(p));
  FWorker.Notify();
}

void TTwitterPoster::Execute() {
  while (FWorker.Cycle([&] {
    const TTwitterPostSettings s = FSettings();
    std::deque<TPlannedPost> jobs;
    TDateTime next;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      for (TPlannedPost& p : FPlanner.Tick(s, Clock().NowJst())) FQueue.push_back(std::move(p));
      // Takes the whole queue in one step, so callers of Observe wait only for this short block,
      // not for the network.
      jobs.swap(FQueue);
      next = FPlanner.NextDue();
    }
    for (const TPlannedPost& post : jobs) {
      // Leaves the lambda only; jobs not yet sent are dropped when stopping.
      if (FWorker.Stopping()) return;
      Send(post, s);
    }
    // An overdue time gives a wait of zero rather than a negative one.
    const auto wait = std::chrono::milliseconds(std::max<int64_t>(0, (next - Clock().NowJst()).count()));
    FWorker.Wait(next.IsZero() ? TDeadline::Never() : TDeadline::After(wait), woWork);
  })) {}
}

void TTwitterPoster::Send(const TPlannedPost& post, const TTwitterPostSettings& s) {
  const QString what = KindName(post.Kind) + QStringLiteral(" (") + post.Key + QStringLiteral(")");
  auto fail = [&](const QString& why) {
    ++FFailed;
    WriteLog(ltError, Place, what + QStringLiteral(": ") + why);
  };
  // Checked before Admit so that unauthorised posts take no place in the hourly count. A place
  // once taken is kept even if the post fails.
  if (!s.Credentials.Complete()) return fail(QStringLiteral("not posted: the application or the account is not authorised"));
  bool admitted;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    admitted = FPlanner.Admit(s.PostsPerHour, Clock().NowJst());
  }
  if (!admitted) return fail(QStringLiteral("not posted: %1 posts in the last hour already").arg(s.PostsPerHour));
  // The bot is kept while its settings are unchanged, because it also holds the time until which a
  // 429 blocks requests; a new one would forget it.
  if (!FBot || !(FBotCredentials == s.Credentials) || !(FBotEndpoints == s.Endpoints)) {
    FBot = std::make_unique<TTwitterBot>(s.Credentials.ConsumerKey, s.Credentials.ConsumerSecret, nullptr, s.Endpoints);
    FBot->SetAccessToken(s.Credentials.AccessToken, s.Credentials.AccessTokenSecret);
    FBotCredentials = s.Credentials;
    FBotEndpoints = s.Endpoints;
  }
  QString error;
  // The callback refers to this call's local string, so it is set again on each Send before the
  // bot is used.
  FBot->SetMessageCallBack([&error](const QString& text1, const QString& text2) {
    // mid(7) cuts "Error: ", so "Error: PostTweet" with "HTTP 403" becomes "PostTweet: HTTP 403".
    if (text1.startsWith(QLatin1String("Error: "))) error = text1.mid(7) + QStringLiteral(": ") + text2;
  });
  // If the picture has gone, the text is posted alone.
  const QString picture = QFileInfo::exists(post.Picture) ? post.Picture : QString();
  const QByteArray answer = FBot->PostTweet(post.Text, picture);
  const TTweetAnswer parsed = ParseTweetAnswer(answer);
  if (parsed.Id.isEmpty()) return fail(error.isEmpty() ? parsed.Error : error);
  ++FPosted;
  WriteLog(ltInfo, Place, what + QStringLiteral(": posted, id ") + parsed.Id);
}
