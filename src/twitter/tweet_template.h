#pragma once
// Post templates: an ordered list of items from a fixed vocabulary, free texts in square
// brackets ("[現在]") and layout tokens ("<改行>"), stored as one text joined by the two
// characters "\t". Rendering fills each vocabulary item from an event.

#include <QString>
#include <QStringList>
#include <map>

#include "common/date_time.h"

struct THookEvent;

enum TPostKind { pkEEW, pkMonitor, pkEEWGif, pkVolCam, pkJMA };
constexpr int PostKindCount = 5;

// The stored text of a template and back. An item holding "\t" survives both ways.
QString JoinTemplate(const QStringList& items);
QStringList SplitTemplate(const QString& text);

// The "基本情報" items of a kind, in list order (none for the GIF post).
const QStringList& TemplateVocabulary(TPostKind kind);
// The "その他" captions and what each adds (the first asks for a free text: empty here).
const QStringList& OtherItemCaptions();
QString OtherItemToken(int index);
// The templates written at first run and by the default button.
QStringList DefaultTemplate(TPostKind kind);

// What the items of a template stand for in one post; an item without a value renders empty.
struct TTemplateValues {
  std::map<QString, QString> Values;
  // "メイン画像" is in the template: the post carries the event's picture when there is one.
  bool WantsPicture = false;
};

TTemplateValues EEWTemplateValues(const THookEvent& event, TDateTime now);
// A detection summary ("hh:mm:ss>>hh:mm:ss-県:gal,県:gal").
TTemplateValues MonitorTemplateValues(const THookEvent& event, TDateTime now);
TTemplateValues JMATemplateValues(const THookEvent& event, TDateTime now);

// The post text: items in order, "[text]" as text, tokens as their characters. Sets WantsPicture.
QString RenderTemplate(const QStringList& items, TTemplateValues& values);
