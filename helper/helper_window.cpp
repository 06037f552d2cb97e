/*
 * Lets the user choose a point, on a web map or by address search, and gathers its area and ground
 * data into a table that can be copied as one line of text. Map picks and search hits both go
 * through SetPosition, which clears the old details; GetDetails then sends up to two requests side
 * by side and fills the rows as they answer. A new point or a new GetDetails run raises
 * FDetailsGeneration, and detail answers carrying an older number are ignored.
 */
#include "helper_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "locate/handoff.h"
#include "locate/web_answers.h"
#include "map_bridge.h"

namespace {
// Indexed by TRow, whose value is also the table row in Value and SetValue, so both orders must
// change together.
const char* const RowNames[] = {"緯度", "経度", "エリア名", "エリアコード", "都道府県", "市区町村", "地盤増幅率"};

QString ErrorText(QNetworkReply* reply) {
  // Qt reports an expired transfer time-out as a cancelled operation.
  if (reply->error() == QNetworkReply::OperationCanceledError) return QStringLiteral("時間切れ");
  // Without an HTTP answer the attribute is empty and toInt gives 0, so a refused connection shows
  // Qt's own text, a missing page HTTP 404.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  return status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
}
}  // namespace

THelperWindow::THelperWindow(const THelperSettings& settings, TAreaCode areaCode, QWidget* parent)
    : QWidget(parent), FSettings(settings), FAreaCode(std::move(areaCode)) {
  setWindowTitle(QStringLiteral("SorivaHelper"));
  FNetwork = new QNetworkAccessManager(this);
  FNetwork->setTransferTimeout(FSettings.TimeoutMs);

  auto* row = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  FAddressBox = new QLineEdit(this);
  FAddressBox->setPlaceholderText(QStringLiteral("住所で検索"));
  FAddressBox->setClearButtonEnabled(true);
  left->addWidget(FAddressBox);
  FMapView = new QWebEngineView(this);
  FMapView->setMinimumSize(400, 300);
  // The page is a resource of this program; it fetches nothing but the tiles of the setting.
  FMapView->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  FMapView->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  FBridge = new TMapBridge(this);
  FBridge->TileUrl = FSettings.TileUrl;
  FBridge->TileAttribution = FSettings.TileAttribution;
  auto* channel = new QWebChannel(this);
  channel->registerObject(QStringLiteral("bridge"), FBridge);
  FMapView->page()->setWebChannel(channel);
  left->addWidget(FMapView, 1);
  row->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* buttons = new QHBoxLayout;
  FDetailsButton = new QPushButton(QStringLiteral("詳細取得"), this);
  FCopyButton = new QPushButton(QStringLiteral("コピー"), this);
  buttons->addWidget(FDetailsButton);
  buttons->addStretch();
  buttons->addWidget(FCopyButton);
  right->addLayout(buttons);
  FValues = new QTableWidget(int(std::size(RowNames)), 1, this);
  FValues->horizontalHeader()->hide();
  FValues->horizontalHeader()->setStretchLastSection(true);
  FValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int i = 0; i < FValues->rowCount(); ++i) {
    FValues->setVerticalHeaderItem(i, new QTableWidgetItem(QString::fromUtf8(RowNames[i])));
    // Each cell gets its item now, because Value and SetValue use item() without a null check.
    FValues->setItem(i, 0, new QTableWidgetItem);
  }
  FValues->verticalHeader()->setDefaultSectionSize(FValues->fontMetrics().height() + 6);
  FValues->setFixedWidth(260);
  // Room for all rows: with a font height of 16 a row is 22, and seven need 7 * 22 + 4 = 158
  // pixels.
  FValues->setFixedHeight(FValues->rowCount() * FValues->verticalHeader()->defaultSectionSize() + 4);
  right->addWidget(FValues);
  FStatus = new QLabel(this);
  FStatus->setWordWrap(true);
  FStatus->setFixedWidth(260);
  right->addWidget(FStatus);
  right->addStretch();
  row->addLayout(right);

  connect(FBridge, &TMapBridge::PositionPicked, this, &THelperWindow::SetPosition);
  connect(FAddressBox, &QLineEdit::returnPressed, this, &THelperWindow::Search);
  connect(FDetailsButton, &QPushButton::clicked, this, &THelperWindow::GetDetails);
  connect(FCopyButton, &QPushButton::clicked, this, &THelperWindow::Copy);
  // Loaded last, so the bridge's tile settings, the web channel and the connections are in place
  // before the page's script runs.
  FMapView->load(QUrl(QStringLiteral("qrc:/map/map.html")));
  resize(720, 420);
}

THelperWindow::~THelperWindow() = default;

QString THelperWindow::Value(TRow row) const { return FValues->item(row, 0)->text(); }
QString THelperWindow::Status() const { return FStatus->text(); }
void THelperWindow::SetValue(TRow row, const QString& text) { FValues->item(row, 0)->setText(text); }
void THelperWindow::SetStatus(const QString& text) { FStatus->setText(text); }

QNetworkReply* THelperWindow::Get(const QUrl& url) {
  QNetworkRequest request(url);
  request.setTransferTimeout(FSettings.TimeoutMs);
  return FNetwork->get(request);
}

void THelperWindow::SetPosition(double lat, double lon) {
  // Answers still on their way are of the old point: drop them.
  ++FDetailsGeneration;
  SetStatus(QString());
  // The searched name belongs to the old point; Search sets the new name and status only after
  // this call, which empties both.
  FPlaceName.clear();
  FLatitude = lat;
  FLongitude = lon;
  SetValue(rLatitude, QString::number(lat, 'f', 6));
  SetValue(rLongitude, QString::number(lon, 'f', 6));
  for (TRow r : {rAreaName, rAreaCode, rPrefecture, rCity, rAmpFactor}) SetValue(r, QString());
}

void THelperWindow::Search() {
  const QString address = FAddressBox->text().trimmed();
  if (address.isEmpty()) return;
  SetStatus(QStringLiteral("検索中…"));
  QNetworkReply* reply = Get(AddressSearchUrl(FSettings.AddressSearchBase, address));
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
      SetStatus(QStringLiteral("検索できませんでした。理由: ") + ErrorText(reply));
    } else if (const std::vector<TAddressHit> hits = ParseAddressSearch(reply->readAll()); hits.empty()) {
      SetStatus(QStringLiteral("検索できませんでした。理由: 住所なし"));
    } else {
      SetPosition(hits.front().Latitude, hits.front().Longitude);
      FPlaceName = hits.front().Title;
      emit FBridge->markerMoved(hits.front().Latitude, hits.front().Longitude);
      SetStatus(hits.front().Title);
    }
    // Sent on failure too, but not for an empty address, which returned above.
    emit SearchDone();
  });
}

void THelperWindow::GetDetails() {
  if (!FLatitude || !FLongitude) return;
  const double lat = *FLatitude, lon = *FLongitude;
  // If this makes the number 5, a map pick meanwhile makes it 6, and the answers still holding 5
  // change nothing.
  const int generation = ++FDetailsGeneration;
  for (TRow r : {rAreaName, rAreaCode, rPrefecture, rCity, rAmpFactor}) SetValue(r, QString());
  SetStatus(QStringLiteral("取得中…"));
  // One count shared by all copies of finishOne. Replies finish through the event loop, so with
  // two requests it stands at 2 before the first answer, then falls to 1 and 0.
  auto pending = std::make_shared<int>(0);
  auto finishOne = [this, pending, generation] {
    // An overtaken run still counts down, but leaves the status alone and emits no DetailsDone.
    if (--*pending == 0 && generation == FDetailsGeneration) {
      // Only the progress text is cleared, so an error left by either answer stays readable.
      if (Status() == QStringLiteral("取得中…")) SetStatus(QString());
      emit DetailsDone();
    }
  };
  const QString placeName = FPlaceName;
  ++*pending;
  QNetworkReply* place = Get(ReverseGeocoderUrl(FSettings.ReverseGeocoderBase, lat, lon));
  connect(place, &QNetworkReply::finished, this, [=, this] {
    place->deleteLater();
    if (generation == FDetailsGeneration) ReverseGeocoded(place, placeName);
    finishOne();
  });
  // Without a URL for this point the count stays at 1 and the amplification row stays empty.
  if (const std::optional<QUrl> url = JshisMeshUrl(FSettings.JshisBase, lat, lon)) {
    ++*pending;
    QNetworkReply* mesh = Get(*url);
    connect(mesh, &QNetworkReply::finished, this, [=, this] {
      mesh->deleteLater();
      if (generation == FDetailsGeneration) AmplificationAnswered(mesh);
      finishOne();
    });
  }
}

// Looks the area up by municipality code, then by the searched place name, even when the request
// itself failed. The rows are written only once an area is found.
void THelperWindow::ReverseGeocoded(QNetworkReply* reply, const QString& placeName) {
  std::optional<TAreaResult> area;
  if (reply->error() == QNetworkReply::NoError) {
    if (const std::optional<TReverseHit> hit = ParseReverseGeocoder(reply->readAll()))
      area = FAreaCode.ByMunicipality(hit->MuniCode, hit->Lv01Name);
  } else {
    SetStatus(QStringLiteral("住所取得の失敗  理由: ") + ErrorText(reply));
  }
  // No municipality for the point: the address found by the search still names one.
  if (!area && !placeName.isEmpty()) {
    // ByAddress shows a miss by an empty AreaCode, which must not pass as a found area.
    const TAreaResult byName = FAreaCode.ByAddress(placeName);
    if (!byName.AreaCode.isEmpty()) area = byName;
  }
  if (!area) {
    // After a failed request the status already holds the network reason, which this text must not
    // replace.
    if (reply->error() == QNetworkReply::NoError) SetStatus(QStringLiteral("この地点の市区町村はわかりません"));
    return;
  }
  SetValue(rAreaName, area->AreaName);
  SetValue(rAreaCode, area->AreaCode);
  SetValue(rPrefecture, area->PrefName);
  SetValue(rCity, area->CityName);
}

// May run before or after ReverseGeocoded; both write the one status line, so the later message
// stands.
void THelperWindow::AmplificationAnswered(QNetworkReply* reply) {
  if (reply->error() != QNetworkReply::NoError) {
    SetStatus(QStringLiteral("地盤増幅率を取得できません: ") + ErrorText(reply));
    return;
  }
  if (const std::optional<QString> arv = ArvFromMeshInfo(reply->readAll()))
    SetValue(rAmpFactor, *arv);
  else
    SetStatus(QStringLiteral("地盤増幅率がありません"));
}

std::optional<QString> THelperWindow::HandoffLine() const {
  if (!FLatitude || !FLongitude) return std::nullopt;
  // Only the position is required: unfilled detail rows go in as empty texts. The coordinates are
  // the stored numbers, not the six-decimal cell texts.
  return HandoffText({*FLatitude, *FLongitude, Value(rAreaName), Value(rAreaCode), Value(rPrefecture), Value(rCity),
                      Value(rAmpFactor)});
}

void THelperWindow::Copy() {
  if (const std::optional<QString> line = HandoffLine()) {
    QApplication::clipboard()->setText(*line);
    SetStatus(QStringLiteral("コピーしました。Soriva の「貼り付け」で取り込めます。"));
  }
}
