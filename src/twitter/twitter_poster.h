#pragma once
// TTwitterPoster: posts to X what the user switched on (off by default): an early warning's final
// report (or its highest one once no report came for QuietSpan), a detection summary, the
// warning's animated GIF and a new earthquake-history entry, each rendered from the user's
// template. At most one post per event, at most PostsPerHour posts in any hour; each outcome is
// one log line. Events arrive from any thread and are only queued; the posts go out on the
// poster's own worker, so a slow service never delays the warning.
//
// TPostPlanner holds the decisions (which event becomes which post, and when) without threads or
// network, on the program's replaceable clock.

#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/worker.h"
#include "hooks/hook_event.h"
#include "hooks/hook_runner.h"
#include "twitter/tweet_template.h"
#include "twitter/twitter_bot.h"

struct TOptionsData;

struct TTwitterCredentials {
  QString ConsumerKey, ConsumerSecret, AccessToken, AccessTokenSecret;
  bool Complete() const {
    return !ConsumerKey.isEmpty() && !ConsumerSecret.isEmpty() && !AccessToken.isEmpty() && !AccessTokenSecret.isEmpty();
  }
  bool operator==(const TTwitterCredentials&) const = default;
};

struct TTwitterPostSettings {
  bool FeatureOn = false;  // Basic.TwitterBotEnabled
  std::array<bool, PostKindCount> Enabled{};
  std::array<QStringList, PostKindCount> Templates;
  int PostsPerHour = 10;
  TTwitterCredentials Credentials;
  TTwitterEndpoints Endpoints;
};

// The credentials in the settings; an empty one is taken from SORIVA_X_CONSUMER_KEY,
// SORIVA_X_CONSUMER_SECRET, SORIVA_X_ACCESS_TOKEN or SORIVA_X_ACCESS_TOKEN_SECRET (the demo
// sets them for the simulator), which are never stored.
TTwitterCredentials TwitterCredentials(const TOptionsData& options);
TTwitterEndpoints TwitterEndpoints(const TOptionsData& options);
TTwitterPostSettings TwitterPostSettings(const TOptionsData& options);

struct TPlannedPost {
  TPostKind Kind = pkEEW;
  QString Key;      // the event it is made for ("eew 20110311144617" …)
  QString Text;
  QString Picture;  // a file to attach, or empty
};

class TPostPlanner {
 public:
  static constexpr std::chrono::seconds QuietSpan{60};

  // The posts an event makes now (an early-warning report may wait for later ones).
  std::vector<TPlannedPost> Event(const THookEvent& event, const TTwitterPostSettings& s, TDateTime now);
  // The post of a saved warning GIF.
  std::vector<TPlannedPost> GifSaved(const QString& path, const TTwitterPostSettings& s, TDateTime now);
  // Warnings whose latest report is QuietSpan old are posted with that report.
  std::vector<TPlannedPost> Tick(const TTwitterPostSettings& s, TDateTime now);
  // Whether one more post fits the hourly limit at now; counts it when it does.
  bool Admit(int postsPerHour, TDateTime now);
  // When the next Tick has something to do (zero: nothing waits).
  TDateTime NextDue() const;

 private:
  struct TPending {
    THookEvent Latest;
    TDateTime Seen;
  };
  TPlannedPost EEWPost(const THookEvent& event, const TTwitterPostSettings& s, TDateTime now);

  std::map<QString, TPending> FPending;  // by report id
  std::set<QString> FDone;               // keys already posted (or given up)
  std::deque<TDateTime> FSent;           // post times within the last hour
  THookEvent FLastWarning;               // for the GIF's text
};

class TTwitterPoster : public THookObserver {
 public:
  using TSettingsFn = std::function<TTwitterPostSettings()>;
  explicit TTwitterPoster(TSettingsFn settings);
  ~TTwitterPoster() override;
  TTwitterPoster(const TTwitterPoster&) = delete;
  TTwitterPoster& operator=(const TTwitterPoster&) = delete;

  void Observe(const THookEvent& event) override;
  void GifSaved(const QString& path);
  // Posts sent with success and attempts that failed or were skipped (tests, debug view).
  int Posted() const { return FPosted.load(); }
  int Failed() const { return FFailed.load(); }

 private:
  void Execute();
  void Send(const TPlannedPost& post, const TTwitterPostSettings& s);

  TSettingsFn FSettings;
  std::mutex FMutex;
  TPostPlanner FPlanner;
  std::deque<TPlannedPost> FQueue;
  std::unique_ptr<TTwitterBot> FBot;  // worker only
  TTwitterCredentials FBotCredentials;
  TTwitterEndpoints FBotEndpoints;
  std::atomic<int> FPosted{0};
  std::atomic<int> FFailed{0};
  TWorker FWorker{QStringLiteral("TTwitterPoster")};
};
