/*
 * Holds the program's default settings as tables of text rows, with the small classes that hand
 * each table to TOptionsItemList. Each constructor passes a list name, a title, a table and its
 * row count, and the rows are split up beyond this code. Two classes do more: TOptionsNonUI sets
 * value counts on two of its rows, and TOptionsMapPos turns its row values into map view records.
 * Those records are a parsed copy kept in FMapList, so Loaded has to run again after the row
 * values change, or the copy goes stale. A view that cannot be read becomes a null entry, while
 * one out of bounds is brought inside.
 */
#include "options/options_categories.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/log.h"

namespace {

// KyoshinListCount and AudioVolume carry ranges that the tables leave open: the list count sizes
// the station lists made at start (each about a thousand stations); at least 4, so that the four
// pollers can each fill one while the consumers hold the others, and at most 64, eight times the
// default. The volume is a fraction like the notification volumes.
const char* const NonUIItems[] = {
    "NonUI,FormLeft,itInteger,200,Form Left,Form Left position,",
    "NonUI,FormTop,itInteger,200,Form Top,Form Top position,",
    "NonUI,MiniWinLeft,itInteger,100,MiniWin Left,MiniWin Left position,",
    "NonUI,MiniWinTop,itInteger,100,MiniWin Top,MiniWin Top position,",
    "NonUI,LastWindowState,itInteger,0,LastWinndowState,Last Window State,",
    "NonUI,LastIndex,itInteger,0,最後の指標,前回の起動時の最後の指標,",
    "NonUI,KyoshinListCount,itInteger,8,KyoshinListCount,KyoshinListCount,4\\n64\\n1",
    "NonUI,IsDebug,itBoolean,0,Debugモード,Debugモードを指定します,",
    "NonUI,AudioVolume,itSingle,0.7,オーディオ音量,オーディオ音量を指定します,0\\n1\\n0.05\\n2",
    "NonUI,AudioMute,itBoolean,0,AudioMute,AudioMute,",
    "NonUI,StartSoundFile,itString,$(AppDir)/Sound/Effects/Beep0.mp3,スタートサウンドファイル,スタートサウンドを指定します,",
    "NonUI,BeepSoundFile,itString,$(AppDir)/Sound/Effects/Beep.mp3,ビープ音ファイル,ビープ音を指定します,",
    "NonUI,EnabledStartSound,itBoolean,1,EnabledStartSound,EnabledStartSound,",
    "NonUI,SliderLastTime,itString,0,最後の基準時間,最後の基準時間を指定します,",
    "NonUI,MainExpanderOpen,itBoolean,1,MainExpanderOpen,MainExpanderOpen,",
    "NonUI,KeepFormPos,itBoolean,0,KeepFormPos,KeepFormPos,",
};

// A row has seven fields split by commas: section, name, type, default, caption, hint, and last a
// range or a list of choices. No text may hold an ASCII comma, which would shift the fields after
// it; the Japanese texts use 、 instead. The doubled backslash puts a backslash and the letter n in
// the string, not a line break; these part the entries of the last field, so MiniWinFactor runs
// from 10 to 50. An itHeader row carries just a caption but still takes a position: MoveMapByPan
// is at 7, not 5, because two headers stand before it.
const char* const BasicItems[] = {
    "Basic,Caption,itHeader,,自動スタート,,",
    "Basic,KyoshinAutoStart,itBoolean,1,強震モニタ,起動時に強震モニタ表示を自動スタートします,",
    "Basic,MonitorMonitorAutoStart,itBoolean,1,モニタ監視,起動時に強震モニタ監視を自動スタートします,",
    "Basic,EEWAutoStart,itBoolean,1,緊急地震速報,起動時に緊急地震速報受信を自動スタートします,",
    "Basic,EqHistAutoStart,itBoolean,1,地震履歴,起動時に地震履歴受信を自動スタートします,",
    "Basic,ShindoAutoStart,itBoolean,1,震度表示,起動時に震度表示を自動スタートします,",
    "Basic,Caption,itHeader,,その他,,",
    "Basic,MoveMapByPan,itBoolean,1,地図のパン移動,パン方式で地図を移動させます,",
    "Basic,MiniWinFactor,itInteger,45,ミニ画面縮小率(%),ミニ画面縮小率を10-50％で指定します,10\\n50\\n5",
    "Basic,Caption,itHeader,,アドオン（要Soriva再起動）,,",
    "Basic,MailEnabled,itBoolean,0,メール,自動メール配信機能を有効にするかどうか指定します,",
    "Basic,TwitterBotEnabled,itBoolean,0,Twitter Bot,Twitter Bot配信機能を有効にするかどうか指定します,",
    "Basic,LCameraEnabled,itBoolean,0,Lカメラ,Lカメラ機能を有効にするかどうか指定します,",
    "Basic,Caption,itHeader,,バージョン確認,,",
    "Basic,VersionCheckURL,itString,,確認ページURL,最新バージョンを確認するページのURLを指定します（空欄のときは確認しません）,",
    "Basic,Caption,itHeader,,デスクトップ通知（消音中は通知しません）,,",
    "Basic,DesktopNotifyEEW,itBoolean,1,緊急地震速報,緊急地震速報をデスクトップに通知します,",
    "Basic,DesktopNotifyShaking,itBoolean,1,揺れの検知,強震モニタで揺れを検知したときデスクトップに通知します,",
    "Basic,DesktopNotifyHistory,itBoolean,1,地震履歴,新しい地震情報をデスクトップに通知します,",
    "Basic,Caption,itHeader,,デスクトップ,,",
    "Basic,StartAtLogin,itBoolean,0,ログイン時に起動,ログインしたときSorivaを自動的に起動します,",
    "Basic,MainWinScale,itInteger,100,表示倍率(%)（要Soriva再起動）,画面の表示倍率を100-300％で指定します（デスクトップの倍率に掛けます）,100\\n300\\n25",
};

// An itColor default is a $ and eight hex digits, with the opacity in the first two and red, green
// and blue after it. $FF303030 is thus an opaque dark grey, while $80FFFFFF in another table is
// white at about half opacity. Leaving out the leading FF would not give an opaque colour.
const char* const CtrlsItems[] = {
    "Ctrls,Caption,itHeader,,カラー,,",
    "Ctrls,ScaleBlack,itColor,$FF303030,黒背景,黒背景のスケール色を指定します,",
    "Ctrls,ScaleWhite,itColor,$FFC0C0C0,白背景,白背景のスケール色を指定します,",
    "Ctrls,PopupBack,itColor,$FFD5EFF5,ポップアップ背景色,ポップアップ背景色を指定します,",
};

// The default place is spread over separate rows, and nothing here ties them together. Longitude,
// Latitude, AreaName, AreaCode, Prefecture, City and AmpFactor describe one spot, so a new default
// place means changing all seven. The ranges, 110 to 150 and 20 to 50 degrees, cover Japan and its
// surroundings and leave no room for a place elsewhere.
const char* const LocationItems[] = {
    "UserLocation,Longitude,itSingle,139.6928,経度,現在地の経度を指定します,110\\n150\\n0.01\\n8",
    "UserLocation,Latitude,itSingle,35.6896,緯度,現在地の緯度を指定します,20\\n50\\n0.01\\n8",
    "UserLocation,AreaName,itString,東京都２３区,エリア名,現在地のエリア名を指定します,",
    "UserLocation,AreaCode,itInteger,350,エリアコード,現在地のエリアコードを指定します,0\\n999\\n1",
    "UserLocation,Prefecture,itString,東京都,都道府県,現在地の都道府県を指定します,",
    "UserLocation,City,itString,新宿区,市区町村,現在地の市区町村を指定します,",
    "UserLocation,AmpFactor,itSingle,1.44,地盤増幅率,現在地の地盤増幅率を指定します,0\\n3\\n0.1\\n4",
    "UserLocation,Caption,itHeader,,現在地マーカ,,",
    "UserLocation,DrawOnMap,itBoolean,1,地図上に表示,地図上に現在地マーカを表示するかどうか指定します,",
    "UserLocation,MarkerType,itStrList,1,マーカのタイプ,現在地マーカのタイプを指定します,TypeA\\nTypeB",
    "UserLocation,DrawOpacity,itSingle,0.7,マーカ不透明度,現在地描画の不透明度を指定します,0\\n1\\n0.05\\n2",
};

// The four After rows are in seconds, and their ranges keep an order. AfterEachReport can be 120
// at most and AfterLastUpdate 180 at least, so counted from the same report the EEW mode runs out
// before the thread is released, whatever the user picks. Keep that gap when a range is changed.
// Of the three feeds just MonitorFeed starts on; the two relays are run by third parties and have
// to be switched on by the user. According to its hint the P2P relay carries warnings but no
// forecasts, so it does not replace the others.
const char* const EEWItems[] = {
    "EEW,Caption,itHeader,, P波（初期微動）,,",
    "EEW,PWaveVisible,itBoolean,1,到達円を表示,到達円を表示するかどうか指定します,",
    "EEW,PWaveColor,itColor,$FF0000FF,到達円の色,到達円の色を指定します,",
    "EEW,PWaveBlend,itInteger,32,到達円内部の透明度,到達円内部の透明度を指定します（0..255）,0\\n255\\n10",
    "EEW,Caption,itHeader,, S波（主要動）,,",
    "EEW,SWaveVisible,itBoolean,1,到達円を表示,到達円を表示するかどうか指定します,",
    "EEW,SWaveColor,itColor,$FFFF0000,到達円の色,到達円の色を指定します,",
    "EEW,SWaveBlend,itInteger,32,到達円内部の透明度,到達円内部の透明度を指定します（0..255）,0\\n255\\n10",
    "EEW,Caption,itHeader,, EEWモード,,",
    "EEW,AfterEachReport,itInteger,60,モード終了(各報受信後),各報受信後にEEWモードを終了する時間（秒数）を指定します,30\\n120\\n10",
    "EEW,AfterLastReport,itInteger,30,モード終了(最終報受信後),最終報受信後にEEWモードを終了する時間（秒数）を指定します,10\\n120\\n10",
    "EEW,AfterSWaveReached,itInteger,30,モード終了(S波到達後),S波到達後にEEWモードを終了する時間（秒数）を指定します,10\\n120\\n10",
    "EEW,AfterLastUpdate,itInteger,480,スレッド解放(直前報更新後),直前報更新後にEEWスレッドを解放する時間（秒数）を指定します,180\\n600\\n10",
    "EEW,Caption,itHeader,, その他,,",
    "EEW,MoveAndZoomMap,itBoolean,1,地図移動する,EEW受信時に地図を移動／ズームするか指定します,",
    "EEW,Wakeup,itBoolean,1,スリープ解除,EEW受信時にスリープ解除するか指定します,",
    "EEW,MiniWinClose,itBoolean,1,メイン画面復帰,EEW受信時に名画面復帰するか指定します,",
    "EEW,StayOnTop,itBoolean,1,最前面表示,EEW受信時に最前面に表示するか指定します,",
    "EEW,Caption,itHeader,, 受信元,,",
    "EEW,MonitorFeed,itBoolean,1,強震モニタ（既定）,強震モニタのEEW情報を毎秒受信するか指定します（アドレスは強震モニタのEEW情報URL）,",
    "EEW,Caption,itHeader,, 第三者の中継サービス（既定はオフ）,,",
    "EEW,Caption,itHeader,, 気象庁の速報を有志が無償で中継します。無保証で遅延・欠落・停止があり得ます,,",
    "EEW,RelayP2P,itBoolean,0,P2P地震情報（警報のみ）,P2P地震情報のWebSocket APIから緊急地震速報（警報）を受信するか指定します。第三者の無保証の中継です。予報は届きません,",
    "EEW,RelayP2PURL,itString,wss://api.p2pquake.net/v2/ws,P2P地震情報のアドレス,P2P地震情報のWebSocketアドレスを指定します（wss://のみ）,",
    "EEW,RelayWolfx,itBoolean,0,Wolfx（予報と警報）,WolfxのJMA EEW WebSocket APIから緊急地震速報を受信するか指定します。第三者の無保証の中継です,",
    "EEW,RelayWolfxURL,itString,wss://ws-api.wolfx.jp/jma_eew,Wolfxのアドレス,WolfxのWebSocketアドレスを指定します（wss://のみ）,",
};

// The URLs are templates: (BaseURL) stands for the first row's value, and the other bracketed
// words are filled in for each request. The path follows (BaseURL) with no slash between, so the
// base value must keep its trailing slash or host and path run together. ImageFile uses
// [KyoshinType] twice, as a folder and in the file name, and both have to agree.
const char* const KyoshinAccessItems[] = {
    "KyoshinAccess,BaseURL,itString,http://www.kmoni.bosai.go.jp/,ベースURL,強震モニタのベースURLを指定します,",
    "KyoshinAccess,ImageFile,itString,(BaseURL)data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif,画像URL,強震モニタ画像のURLを指定します,",
    "KyoshinAccess,EstShindoImg,itString,(BaseURL)data/map_img/EstShindoImg/eew/(date)/(datetime).eew.gif,予測震度URL,予測震度URLを指定します,",
    "KyoshinAccess,PSWaveImg,itString,(BaseURL)data/map_img/PSWaveImg/eew/(date)/(datetime).eew.gif,到達円URL,P/S波の到達円URLを指定します,",
    "KyoshinAccess,EEW,itString,(BaseURL)webservice/hypo/eew/(dateTime).json,EEW情報ULR,EEW情報URLを指定します,",
};

// An itStrList default is a position counted from 0 in the choices of its last field, so SpotSize
// 1 picks 中, the middle of three. Putting the choices in another order changes what an already
// stored number means; new ones belong at the end. NoBlueSpot hides spots strictly below its
// value: at the default 8 a spot of 7 is left out and one of 8 is drawn. Both delay rows are in
// milliseconds, but ErrorWaitTime is in seconds.
const char* const KyoshinBasicItems[] = {
    "KyoshinBasic,Caption,itHeader,,エラー,,",
    "KyoshinBasic,MaxColorError,itInteger,700,最大カラーエラー,強震モニタ画像からのカラー取得の最大エラーを指定します,0\\n1024\\n50",
    "KyoshinBasic,MaxError,itInteger,4,最大エラー,最大アクセスエラーを指定します,0\\n32\\n1",
    "KyoshinBasic,ErrorWaitTime,itInteger,16,エラー待機時間,アクセスエラー発生時の待機時間を秒単位で指定します,0\\n64\\n10",
    "KyoshinBasic,Caption,itHeader,,観測点描画,,",
    "KyoshinBasic,SpotSize,itStrList,1,観測点のサイズ,各観測点の描画サイズを大中小から指定します,小\\n中\\n大",
    "KyoshinBasic,NoBlueSpot,itInteger,8,描画しない観測点,指定したスケール値よりも低い値の観測点は描画しません,-1\\n32\\n1",
    "KyoshinBasic,NoiseReduction,itBoolean,0,ノイズリダクション,各観測点のノイズを低減します,",
    "KyoshinBasic,NRMin,itInteger,8,最小ノイズリダクション,最小のノイズリダクション値を指定します(4～32),4\\n32\\n1",
    "KyoshinBasic,Caption,itHeader,,情報パネル（画面左上）,,",
    "KyoshinBasic,IndexFontName,itString,メイリオ,指標名フォント,指標名のフォントを指定します,",
    "KyoshinBasic,IndexFontSize,itSingle,12,指標名フォントサイズ,指標名のフォントサイズを指定します,8\\n32\\n1\\n1",
    "KyoshinBasic,IndexFontColor,itColor,$FFFFFFFF,指標名フォント色,指標名のフォント色を指定します,",
    "KyoshinBasic,IsIndexFontBold,itBoolean,1,指標名フォント太字,指標名のフォントを太字にするかどうか指定します,",
    "KyoshinBasic,TimeFontName,itString,Arial,時刻フォント,時刻のフォントを指定します,",
    "KyoshinBasic,TimeFontSize,itSingle,16,時刻フォントサイズ,時刻のフォントサイズを指定します,8\\n32\\n1\\n1",
    "KyoshinBasic,TimeFontColor,itColor,$FFFFFFFF,時刻フォント色,時刻のフォント色を指定します,",
    "KyoshinBasic,IsTimeFontBold,itBoolean,1,時刻フォント太字,時刻のフォントを太字にするかどうか指定します,",
    "KyoshinBasic,KMInfoPanelColor,itColor,$FF000000,情報パネル背景色,情報パネルの背景色を指定します,",
    "KyoshinBasic,KMInfoPanelOpacity,itSingle,0.5,情報パネル不透明度,情報パネルの不透明度を指定します,0\\n1\\n0.05\\n2",
    "KyoshinBasic,KMInfoPanelMargin,itInteger,4,情報パネルマージン,情報パネルのマージン（左と上）をピクセル単位で指定します,0\\n16\\n1",
    "KyoshinBasic,Caption,itHeader,,アクセス,,",
    "KyoshinBasic,SafetyDelay,itInteger,100,アクセス遅延(msec),指定した時間だけアクセスを遅延させます（ミリ秒）,0\\n1000\\n50",
    "KyoshinBasic,LPESafetyDelay,itInteger,500,LPEアクセス遅延(msec),指定した時間だけ長周期地震動アクセスを遅延させます（ミリ秒）,0\\n1000\\n50",
};

// MinSpotsInReactedPref's range starts at its default 3, so that loading never changes the default.
const char* const KyoshinAdvancedItems[] = {
    "KyoshinAdvanced,Caption,itHeader,,各種パラメータ,,",
    "KyoshinAdvanced,SpotReactedBy,itStrList,0,反応状態の評価,各観測点の反応状態を評価する基準を指定します,増分\\n絶対値",
    "KyoshinAdvanced,SpotIncThreshold,itInteger,8,増分のときの閾値,増分で評価するときの閾値を指定します,4\\n32\\n1",
    "KyoshinAdvanced,SpotAbsThreshold,itInteger,18,絶対値のときの閾値,絶対値で評価するときの閾値を指定します,4\\n32\\n1",
    "KyoshinAdvanced,IsPrefReacted,itBoolean,0,都道府県単位で評価,都道府県単位で評価するかどうか指定します,",
    "KyoshinAdvanced,IsBlockReacted,itBoolean,1,ブロック単位で評価,都道府県単位に加えてブロック単位で評価するかどうか指定します,",
    "KyoshinAdvanced,MinSpotsInBlock,itInteger,10,ブロックの最小観測点数,ブロック単位で評価するときの最小観測点数,4\\n32\\n1",
    "KyoshinAdvanced,MinSpotsInReactedPref,itInteger,3,県内の最小観測点数,ブロック単位で評価するときの県内最小観測点数,3\\n32\\n1",
    "KyoshinAdvanced,Caption,itHeader,,検知時の動作（通知）,,",
    "KyoshinAdvanced,MoveAndZoomMap,itBoolean,0,地図移動,微小地震検知時に地図移動するかどうか指定します,",
    "KyoshinAdvanced,Wakeup,itBoolean,1,スリープ解除,微小地震検知時にスリープ解除するかどうか指定します,",
    "KyoshinAdvanced,StayOnTop,itBoolean,0,最前面表示,微小地震検知時時に最前面に表示するか指定します,",
    "KyoshinAdvanced,MiniWinClose,itBoolean,1,メイン画面復帰,微小地震検知時にメイン画面を復帰させるかどうか指定します,",
    "KyoshinAdvanced,AudioOut,itBoolean,1,オーディオ通知,微小地震検知時にオーディオ通知するかどうか指定します,",
    "KyoshinAdvanced,AudioFile,itFile,$(AppDir)/Sound/Effects/Beep3.mp3,通知音ファイル,通知音ファイルを指定します,",
    "KyoshinAdvanced,Caption,itHeader,,表示,,",
    "KyoshinAdvanced,ReactedBlendRate,itSingle,0.3,反応県の輝度変化,反応中の都道府県の輝度変化の値を指定します,-1.0\\n1.0\\n0.05\\n2",
    "KyoshinAdvanced,MinLabelScale,itInteger,30,表示最低スケール,反応県のgal値を表示する最小スケールを指定します,0\\n50\\n5",
    "KyoshinAdvanced,LabelLineColor,itColor,$80FFFFFF,Galラベル線色,反応中のGalラベル線色を指定します,",
    "KyoshinAdvanced,LabelBackColor,itColor,$20000000,Galラベル背景色,反応中のGalラベル背景色を指定します,",
    "KyoshinAdvanced,LabelFontColor,itColor,$80FFFFFF,Galラベル文字色,反応中のGalラベル文字色を指定します,",
};

// A lower value means higher sensitivity: 0.5 is the most sensitive and 1.0, the default for
// Shiga, the least. There is no header, so the row position equals the number in the name, 0 to
// 50. That number is not the JIS prefecture code. Hokkaido takes four rows, so Aomori, code 2, is
// Pref04; Yamaguchi, code 35, stands after Shikoku as Pref41, which makes Tokushima, code 36,
// Pref37; and the Tokyo islands have a row of their own at the end. Use a lookup, not a fixed
// offset, to get from one to the other.
const char* const MonitorPrefItems[] = {
    "MonitorPref,Pref00,itSingle,0.5,北海道中部,北海道中部の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref01,itSingle,0.5,北海道南部,北海道南部の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref02,itSingle,0.5,北海道北部,北海道北部の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref03,itSingle,0.5,北海道東部,北海道東部の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref04,itSingle,0.5,青森県,青森県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref05,itSingle,0.5,岩手県,岩手県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref06,itSingle,0.5,宮城県,宮城県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref07,itSingle,0.5,秋田県,秋田県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref08,itSingle,0.5,山形県,山形県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref09,itSingle,0.5,福島県,福島県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref10,itSingle,0.7,茨城県,茨城県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref11,itSingle,0.5,栃木県,栃木県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref12,itSingle,0.5,群馬県,群馬県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref13,itSingle,0.5,埼玉県,埼玉県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref14,itSingle,0.5,千葉県,千葉県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref15,itSingle,0.5,東京都,東京都の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref16,itSingle,0.5,神奈川県,神奈川県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref17,itSingle,0.7,新潟県,新潟県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref18,itSingle,0.5,富山県,富山県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref19,itSingle,0.5,石川県,石川県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref20,itSingle,0.5,福井県,福井県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref21,itSingle,0.5,山梨県,山梨県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref22,itSingle,0.5,長野県,長野県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref23,itSingle,0.5,岐阜県,岐阜県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref24,itSingle,0.5,静岡県,静岡県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref25,itSingle,0.5,愛知県,愛知県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref26,itSingle,0.5,三重県,三重県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref27,itSingle,1.0,滋賀県,滋賀県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref28,itSingle,0.5,京都府,京都府の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref29,itSingle,0.7,大阪府,大阪府の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref30,itSingle,0.5,兵庫県,兵庫県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref31,itSingle,0.5,奈良県,奈良県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref32,itSingle,0.5,和歌山県,和歌山県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref33,itSingle,0.5,鳥取県,鳥取県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref34,itSingle,0.5,島根県,島根県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref35,itSingle,0.5,岡山県,岡山県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref36,itSingle,0.5,広島県,広島県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref37,itSingle,0.7,徳島県,徳島県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref38,itSingle,0.7,香川県,香川県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref39,itSingle,0.5,愛媛県,愛媛県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref40,itSingle,0.5,高知県,高知県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref41,itSingle,0.5,山口県,山口県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref42,itSingle,0.5,福岡県,福岡県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref43,itSingle,0.7,佐賀県,佐賀県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref44,itSingle,0.5,長崎県,長崎県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref45,itSingle,0.5,熊本県,熊本県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref46,itSingle,0.5,大分県,大分県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref47,itSingle,0.5,宮崎県,宮崎県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref48,itSingle,0.5,鹿児島県,鹿児島県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref49,itSingle,0.5,沖縄県,沖縄県の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
    "MonitorPref,Pref50,itSingle,0.7,東京都島部,東京都島部の感度を設定します（0.5-1.0/高-低）,0.5\\n1.0\\n0.05\\n2",
};

// The colour rows of each group stand in rising order without gaps, so a level can be turned into
// a position: intensity n is at 1 + n, long-period class n at 11 + n and magnitude n at 18 + n.
// Magnitude 6 is at 24, for example. A row put in before or between them moves these positions.
// There is one colour for each whole intensity, so the lower and upper halves of 5 and 6 on the
// JMA scale share theirs. ShindoType 2 picks 強弱, the last choice.
const char* const EEWPanelItems[] = {
    "EEWPanel,Caption,itHeader,,震度,,",
    "EEWPanel,Shindo0,itColor,$FFC3C3C3,震度 0,震度0の文字色を指定します,",
    "EEWPanel,Shindo1,itColor,$FF525252,震度 1,震度1の文字色を指定します,",
    "EEWPanel,Shindo2,itColor,$FF0000FF,震度 2,震度2の文字色を指定します,",
    "EEWPanel,Shindo3,itColor,$FF008B3C,震度 3,震度3の文字色を指定します,",
    "EEWPanel,Shindo4,itColor,$FFFFE600,震度 4,震度4の文字色を指定します,",
    "EEWPanel,Shindo5,itColor,$FFF3670A,震度 5,震度5の文字色を指定します,",
    "EEWPanel,Shindo6,itColor,$FFFF0000,震度 6,震度6の文字色を指定します,",
    "EEWPanel,Shindo7,itColor,$FFBA00FF,震度 7,震度7の文字色を指定します,",
    "EEWPanel,ShindoType,itStrList,2,震度表示方法,震度表示方法を指定します,小数点数\\n＋－\\n強弱",
    "EEWPanel,Caption,itHeader,,長周期地震動階級,,",
    "EEWPanel,LPEShindo0,itColor,$FFC3C3C3,LPE階級 0,長周期地震動階級0の文字色を指定します,",
    "EEWPanel,LPEShindo1,itColor,$FF0000FF,LPE階級 1,長周期地震動階級1の文字色を指定します,",
    "EEWPanel,LPEShindo2,itColor,$FF008B3C,LPE階級 2,長周期地震動階級2の文字色を指定します,",
    "EEWPanel,LPEShindo3,itColor,$FFFF0000,LPE階級 3,長周期地震動階級3の文字色を指定します,",
    "EEWPanel,LPEShindo4,itColor,$FFBA00FF,LPE階級 4,長周期地震動階級4の文字色を指定します,",
    "EEWPanel,LPEShindoType,itStrList,1,LPE震度表示方法,長周期地震動階級表示方法を指定します,小数点数\\n整数",
    "EEWPanel,Caption,itHeader,,マグニチュード,,",
    "EEWPanel,Magnitude0,itColor,$FFC3C3C3,マグニチュード 0,マグニチュード0の文字色を指定します,",
    "EEWPanel,Magnitude1,itColor,$FF525252,マグニチュード 1,マグニチュード1の文字色を指定します,",
    "EEWPanel,Magnitude2,itColor,$FF0000FF,マグニチュード 2,マグニチュード2の文字色を指定します,",
    "EEWPanel,Magnitude3,itColor,$FF008B3C,マグニチュード 3,マグニチュード3の文字色を指定します,",
    "EEWPanel,Magnitude4,itColor,$FFFFE600,マグニチュード 4,マグニチュード4の文字色を指定します,",
    "EEWPanel,Magnitude5,itColor,$FFF3670A,マグニチュード 5,マグニチュード5の文字色を指定します,",
    "EEWPanel,Magnitude6,itColor,$FFFF0000,マグニチュード 6,マグニチュード6の文字色を指定します,",
    "EEWPanel,Magnitude7,itColor,$FFBA00FF,マグニチュード 7,マグニチュード7の文字色を指定します,",
    "EEWPanel,Magnitude8,itColor,$FFBA00FF,マグニチュード 8,マグニチュード8の文字色を指定します,",
    "EEWPanel,Magnitude9,itColor,$FFBA00FF,マグニチュード 9,マグニチュード9の文字色を指定します,",
    "EEWPanel,Caption,itHeader,,情報パネル,,",
    "EEWPanel,NormalBackColor,itColor,$D00000FF,通常背景色,通常背景色を指定します,",
    "EEWPanel,TrainingBackColor,itColor,$D0808080,訓練背景色,訓練時の背景色を指定します,",
    "EEWPanel,NormalTitleBackColor,itColor,$FFFFA500,通常タイトル背景色,通常時のタイトルの背景色を指定します,",
    "EEWPanel,CancelTitleBackColor,itColor,$FF404040,キャンセルタイトル背景色,キャンセル時のタイトル背景色を指定します,",
    "EEWPanel,AlertTitleBackColor,itColor,$FFFF0000,警報タイトル背景色,警報時のタイトル背景色を指定します,",
    "EEWPanel,TitleFontColor,itColor,$FF0000FF,タイトルフォント色,タイトルフォント色を指定します,",
    "EEWPanel,InfoFontColor,itColor,$FFFFFFFF,情報フォント色,情報フォント色を指定します,",
    "EEWPanel,TimeBackColor,itColor,$FF00A000,猶予時間背景色,猶予時間の背景色を指定します,",
    "EEWPanel,NormalTimeFontColor,itColor,$FFFFFFFF,猶予時間フォント色,猶予時間のフォント色を指定します,",
    "EEWPanel,NGTimeFontColor,itColor,$FFFFFF00,計算不可フォント色,猶予時間を計算できないときのフォント色を指定します,",
};

// MinShindo is a whole number from 0 to 99, so its default 30 cannot be a step of the JMA
// intensity scale, which ends at 7; do not compare it with such a step directly. The two $60FFFFFF
// backgrounds are white at 96/255, about 38 percent opacity, so what lies behind them shows
// through. This table has no header row, which puts Enabled at position 0.
const char* const ShindoItems[] = {
    "Shindo,Enabled,itBoolean,0,震度表示,震度表示するかどうか指定します,",
    "Shindo,MinShindo,itInteger,30,最小震度,表示する最小震度を指定します,0\\n99\\n5",
    "Shindo,BitmapBackColor,itColor,0,背景色,震度パネルの背景色を指定します,",
    "Shindo,TitleBackColor,itColor,$60FFFFFF,タイトル背景色,タイトルの背景色を指定します,",
    "Shindo,TitleFontColor,itColor,$FF0000FF,タイトル文字色,タイトル文字色を指定します,",
    "Shindo,ItemBackColor,itColor,$60FFFFFF,項目背景色,各項目の背景色を指定します,",
    "Shindo,ItemFontColor,itColor,$FF202020,項目文字色,各項目の文字色を指定します,",
};

// Both timeouts are in milliseconds. The NTP timeout starts at 1000, which is also the top of its
// range, so the user can shorten it but not lengthen it; a longer default needs a wider range as
// well. 123 is the standard NTP port, and the port range stops at 65535, the highest port number
// there is.
const char* const NetAccessItems[] = {
    "NetAccess,KyoshinTimeOut,itInteger,5000,タイムアウト(msec),強震モニタのタイムアウトを指定します,0\\n10000\\n100",
    "NetAccess,UserAgent,itString,Soriva version 1,ユーザエージェント,ユーザエージェントを指定します,",
    "NetAccess,TimeControlTimeOut,itInteger,1000,NTPタイムアウト(msec),NTPアクセスのタイムアウトを指定します,100\\n1000\\n100",
    "NetAccess,NTPServerURL,itString,ntp.nict.jp,NTPサーバ,NTPサーバを指定します,",
    "NetAccess,NTPPort,itInteger,123,NTPポート,NTPポート番号を指定します,0\\n65535\\n1",
};

// Switching Enabled on is not enough by itself: NeedLogin starts on while the login name and
// password start empty, so the user has to fill those in too. The hint adds that the switch takes
// effect after a restart. FileURL and EstShindoImg are templates on this table's own BaseURL, not
// on that of KyoshinAccess, and again rely on its trailing slash. They also need [lmoniID], which
// the KyoshinAccess templates do not have.
const char* const LPKyoshinAccessItems[] = {
    "LPKyoshinAccess,Enabled,itBoolean,0,有効,有効にするかどうか指定します（要再起動）,",
    "LPKyoshinAccess,Caption,itHeader,, ログイン情報,,",
    "LPKyoshinAccess,NeedLogin,itBoolean,1,ログインが必要,ログインが必要かどうか指定します,",
    "LPKyoshinAccess,UserName,itString,,ログイン名,ログイン名（メールアドレス）を指定します,",
    "LPKyoshinAccess,Password,itString,,パスワード,パスワードを指定します,",
    "LPKyoshinAccess,Caption,itHeader,, URL,,",
    "LPKyoshinAccess,LoginURL,itString,https://www.lmoni.bosai.go.jp/monitor2018/login/form/,ログインURL,ログリンURLを指定します,",
    "LPKyoshinAccess,BaseURL,itString,https://www.lmoni.bosai.go.jp/monitor2018/,ベースURL,長周期地震動モニタのベースURLを指定します,",
    "LPKyoshinAccess,FileURL,itString,(BaseURL)data/[lmoniID]/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif,画像URL,長周期地震動画像URLを指定します,",
    "LPKyoshinAccess,EstShindoImg,itString,(BaseURL)data/[lmoniID]/map_img/LongPeriodImg/eew/m2/(date)/(datetime).eew_m2.abrspmx.gif,予測震度URL,予測震度URLを指定します,",
};

// Sea, Japan and foreign land follow one pattern: a mono flag chooses between a single colour and
// a pair of gradient ends. With IsSeaMono at 1, SeaMonoColor counts and the two SeaGrad rows have
// no part; at 0 it is the other way round. The end colour of the foreign gradient is named
// ForeignGrad2Color, while the other two areas use the form GradColor2, so a name built from a
// pattern would miss it. KenkyoBlend is an opacity, from 0 for invisible to 1 for solid.
const char* const JapanMapItems[] = {
    "JapanMap,Caption,itHeader,,海,,",
    "JapanMap,IsSeaMono,itBoolean,1,単色で描画する,海を単色で描画するかどうか指定します,",
    "JapanMap,SeaMonoColor,itColor,$FF3070FF,単色の場合の色,単色の場合の海の色を指定します,",
    "JapanMap,SeaGradColor1,itColor,$FF3838FB,非単色の場合の始点色,海のグラデーションの始点色を指定します,",
    "JapanMap,SeaGradColor2,itColor,$FF000000,非単色の場合のの終点色,海のグラデーションの終点色を指定します,",
    "JapanMap,Caption,itHeader,,日本（陸部）,,",
    "JapanMap,IsJapanMono,itBoolean,1,単色で描画する,日本を単色で描画するかどうか指定します,",
    "JapanMap,JapanMonoColor,itColor,$FF0000FF,単色の場合の色,単色の場合の日本の色を指定します,",
    "JapanMap,JapanGradColor1,itColor,$FF7FFD47,非単色の場合の始点色,日本のグラデーションの始点色を指定します,",
    "JapanMap,JapanGradColor2,itColor,$FF6F3B05,非単色の場合の終点色,日本のグラデーションの終点色を指定します,",
    "JapanMap,Caption,itHeader,,外国（陸部）,,",
    "JapanMap,IsForeignDraw,itBoolean,1,描画する,外国を描画するかどうか指定します,",
    "JapanMap,IsForeignMono,itBoolean,1,単色で描画する,外国を単色で描画するかどうか指定します,",
    "JapanMap,ForeignMonoColor,itColor,$FF2B56FF,単色の場合の色,単色の場合の外国の色を指定します,",
    "JapanMap,ForeignGradColor1,itColor,$FFBDBDBD,非単色の場合の始点色,外国のグラデーションの始点色を指定します,",
    "JapanMap,ForeignGrad2Color,itColor,$FF000000,非単色の場合の終点色,外国のグラデーションの終点色を指定します,",
    "JapanMap,Caption,itHeader,,県境,,",
    "JapanMap,IsKenkyoDraw,itBoolean,1,描画する,県境を描画するかどうか指定します,",
    "JapanMap,KenkyoBlend,itSingle,0.20,不透明度,県境描画時の不透明度を指定します（0-1.0）,0\\n1.0\\n0.05\\n2",
};

// Each default packs a whole map view into one string of eleven parts joined by plus signs: name,
// longitude, latitude, zoom and seven panel positions. Map0 reads as 標準, centred at 137.1456 and
// 38.4362, zoom 1, then panels 1, 1, 5, 3, 3, 2 and 5. GetRec takes the parts by position, so
// their order must not change, and a name may not hold a plus sign. Long zoom values such as
// 1.60000002384186 are just 1.6 as a float, written out in full.
const char* const MapPosItems[] = {
    "MapPosEx,Map0,itString,標準+137.145599365234+38.4361991882324+1+1+1+5+3+3+2+5,Caption,Hint,",
    "MapPosEx,Map1,itString,標準(西日本)+132.060791015625+32.7824630737305+1+1+1+3+5+2+2+3,Caption,Hint,",
    "MapPosEx,Map2,itString,北海道+142.588409423828+42.293643951416+2+3+2+7+4+2+1+3,Caption,Hint,",
    "MapPosEx,Map3,itString,東北+139.050430297852+38.4471740722656+2+1+3+5+4+3+2+1,Caption,Hint,",
    "MapPosEx,Map4,itString,東北・関東+137.899887084961+37.2689628601074+2+1+3+5+4+3+2+1,Caption,Hint,",
    "MapPosEx,Map5,itString,日本海広域+136.346633911133+38.4471740722656+1.5+3+1+1+3+2+2+5,Caption,Hint,",
    "MapPosEx,Map6,itString,関東・中部+137.756057739258+37.2461204528809+2+1+3+5+2+3+4+1,Caption,Hint,",
    "MapPosEx,Map7,itString,東京諸島+137.871109008789+33.6945838928223+2+4+1+8+5+1+3+4,Caption,Hint,",
    "MapPosEx,Map8,itString,南海トラフ+135.598770141602+35.5133361816406+1.60000002384186+1+3+5+2+3+4+1,Caption,Hint,",
    "MapPosEx,Map9,itString,関西+134.965957641602+35.9559516906738+2+1+3+5+2+3+4+1,Caption,Hint,",
    "MapPosEx,Map10,itString,中国・四国・九州広域+131.629333496094+34.5735015869141+2+1+3+5+2+3+4+1,Caption,Hint,",
    "MapPosEx,Map11,itString,九州+131.370468139648+31.7633399963379+2+3+1+7+2+1+4+3,Caption,Hint,",
    "MapPosEx,Map12,itString,九州・沖縄+127.746208190918+29.3416213989258+1.64999997615814+1+1+5+3+3+2+5,Caption,Hint,",
    "MapPosEx,Map13,itString,奄美・沖縄+127.02710723877+28.2096767425537+2+1+1+5+3+3+2+5,Caption,Hint,",
};

// Each kind of history marker has a colour row of its own, so a new source of markers needs a new
// row here. ViertualEEWSpan is in seconds, which makes the default 240 four minutes. The names are
// what a lookup has to match, so they must be copied letter for letter, including the small k of
// kishouChou.
const char* const TimeSliderItems[] = {
    "TimeSlider,Enabled,itBoolean,1,スライダ,タイムスライダを動作させるかを指定します,",
    "TimeSlider,Trace64Min,itInteger,8,表示最低値,スライダに表示する最低値を指定します,0\\n32\\n1",
    "TimeSlider,Caption,itHeader,,履歴マーカ色,,",
    "TimeSlider,EEW,itColor,$FF0000FF,緊急地震速報,緊急地震速報の履歴マーカの色を指定します,",
    "TimeSlider,kishouChou,itColor,$FFFF0000,気象庁,気象庁地震情報の履歴マーカの色を指定します,",
    "TimeSlider,Hinet,itColor,$FF90EE90,Hi-net,Hi-net地震情報の履歴マーカの色を指定します,",
    "TimeSlider,Aqua,itColor,$FFADD8E6,AQUA,AQUA地震情報の履歴マーカの色を指定します,",
    "TimeSlider,Kyoshin,itColor,$FFC3C3C3,強震モニタ,強震モニタ地震検知の履歴マーカの色を指定します,",
    "TimeSlider,ScaleInSlider,itColor,$FF0000C0,スケール色,スライダ内のスケール色を指定します,",
    "TimeSlider,TimeLineColor,itColor,$FFFF0000,時間ライン色,スライダの内時間ライン色を指定します,",
    "TimeSlider,Caption,itHeader,,その他,,",
    "TimeSlider,MarkerPosTolerance,itInteger,300,マーカ許容範囲,マーカのポイント時に許容される誤差範囲を指定します,60\\n500\\n30",
    "TimeSlider,MaxSpotError,itInteger,180,機器異常時間,最大許容される機器の異常時間を指定します,30\\n600\\n30",
    "TimeSlider,ViertualEEWSpan,itInteger,240,仮想EEW長さ,仮想EEWの長さを秒単位で指定します,90\\n600\\n15",
};

// Each of the four sources has its own switch, a normal interval, a shorter one for after a quake
// is detected, and its addresses. With the defaults of 60000 and 15000 ms, a source goes from one
// request a minute to four. The ranges overlap: the normal interval may be as low as 30000 and the
// short one as high as 60000, so code must not assume that the short one is smaller. Of the two
// JMA sources the JSON list starts on, and the other is off because its page was abolished.
// NotifyTime is in milliseconds, but GroupTime is in seconds.
const char* const EqHistoryItems[] = {
    "EqHist,Caption,itHeader,,Hi-net,,",
    "EqHist,HinetEnabled,itBoolean,1,表示,地震履歴にHinet地震情報を表示するか指定します,",
    "EqHist,HinetAccessInterval,itInteger,60000,アクセス間隔,Hinetアクセス間隔をミリ秒単位で指定します,30000\\n180000\\n15000",
    "EqHist,HinetAccessIntervalShort,itInteger,15000,短いアクセス間隔,地震検出時の短いHinetアクセス間隔をミリ秒単位で指定します,15000\\n60000\\n15000",
    "EqHist,HinetURL,itString,http://www.hinet.bosai.go.jp/?LANG=ja,URL,Hinet URLを指定します,",
    "EqHist,HinetImageURL,itString,http://www.hinet.bosai.go.jp/recentmap/,画像URL,Hinet画像URLを指定します,",
    "EqHist,Caption,itHeader,,AQUA,,",
    "EqHist,AquaEnabled,itBoolean,1,表示,AQUA地震情報を表示するか指定します,",
    "EqHist,AquaAccessInterval,itInteger,60000,アクセス間隔,AQUAアクセス間隔をミリ秒単位で指定します,30000\\n180000\\n15000",
    "EqHist,AquaAccessIntervalShort,itInteger,15000,短いアクセス間隔,地震検出時の短いAQUAアクセス間隔をミリ秒単位で指定します,10000\\n60000\\n15000",
    "EqHist,AquaURL,itString,http://www.hinet.bosai.go.jp/AQUA/aqua_eq.php?LANG=ja,URL,AQUA URLを指定します,",
    "EqHist,Caption,itHeader,,気象庁地震情報,,",
    "EqHist,JMAEnabled,itBoolean,0,表示,気象庁の旧地震情報ページ（2021年に廃止）を表示するか指定します,",
    "EqHist,JMAAccessInterval,itInteger,60000,アクセス間隔,気象庁アクセス間隔をミリ秒単位で指定します,30000\\n180000\\n15000",
    "EqHist,JMAAccessIntervalShort,itInteger,15000,短いアクセス間隔,地震検出時の短いAQUAアクセス間隔をミリ秒単位で指定します,10000\\n60000\\n15000",
    "EqHist,JMAIndexURL,itString,http://www.jma.go.jp/jp/quake/quake_singendo_index.html,URL,気象庁地震情報URLを指定します,",
    "EqHist,JMADetailsURL,itString,http://www.jma.go.jp/jp/quake/,詳細情報URL,気象庁詳細地震情報URLを指定します,",
    "EqHist,Caption,itHeader,,通知,,",
    "EqHist,EqHistSound,itBoolean,1,通知音,情報受信時に音で通知するかどうか指定します,",
    "EqHist,NotifyTime,itInteger,15000,通知の表示時間(ミリ秒),通知時間をミリ秒単位で指定します,10000\\n60000\\n5000",
    "EqHist,RetentionTime,itInteger,24,データ保持時間,リストにデータを保持する時間,8\\n168\\n8",
    "EqHist,GroupTime,itInteger,180,グルーピング時間,グルーピングする発生時間差（秒）を指定します,60\\n480\\n10",
    "EqHist,GroupDistance,itInteger,80,グルーピング距離,グルーピングする震源距離差を指定します,20\\n160\\n10",
    "EqHist,Caption,itHeader,,気象庁地震情報（JSON）,,",
    "EqHist,JMAJsonEnabled,itBoolean,1,表示,気象庁の地震情報一覧（JSON）を表示するか指定します,",
    "EqHist,JMAJsonAccessInterval,itInteger,60000,アクセス間隔,気象庁JSONアクセス間隔をミリ秒単位で指定します,30000\\n180000\\n15000",
    "EqHist,JMAJsonAccessIntervalShort,itInteger,15000,短いアクセス間隔,地震検出時の短い気象庁JSONアクセス間隔をミリ秒単位で指定します,10000\\n60000\\n15000",
    "EqHist,JMAListURL,itString,https://www.jma.go.jp/bosai/quake/data/list.json,一覧URL,気象庁地震情報一覧のURLを指定します,",
    "EqHist,JMADataURL,itString,https://www.jma.go.jp/bosai/quake/data/,詳細URL,気象庁地震情報の詳細文書があるフォルダのURLを指定します,",
};

// CameraURL ends in an open query parameter because the camera number is appended to it, so
// nothing may follow the equals sign. According to the hint an empty CameraURL is allowed: the
// number then goes to MainURL as OP instead. The timeouts, UserAgent and RequestAccept repeat the
// defaults of the two bulletin board tables, but they are rows of their own, so a change here does
// not reach those.
const char* const VolCamItems[] = {
    "VolCam,Enabled,itBoolean,0,火山カメラ動作,火山カメラ動作,",
    "VolCam,Caption,itHeader,,接続,,",
    "VolCam,ReadTimeout,itInteger,20000,ReadTimeout,ReadTimeout,10000\\n60000\\n10000",
    "VolCam,ConnectTimeout,itInteger,20000,接続Timeout,接続Timeout,10000\\n60000\\n10000",
    "VolCam,UserAgent,itString,Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0,UserAgent,UserAgent,",
    "VolCam,RequestAccept,itString,text/html,RequestAccept,RequestAccept,",
    "VolCam,Caption,itHeader,,基本,,",
    "VolCam,MainURL,itString,https://www.data.jma.go.jp/vois/data/obs/volcam/volcam.php,メインURL,カメラ一覧のページのURLを指定します,",
    "VolCam,ImageURL,itString,https://www.data.jma.go.jp/vois/data/obs/camera/,画像URL,画像のフォルダのURLを指定します,",
    "VolCam,VolCamFolder,itString,$(AppDir)/VolCam,VolCamフォルダ,VolCamフォルダを指定します,",
    "VolCam,MaxImages,itInteger,20,最大画像数,保持する最大画像数を指定します,10\\n60\\n10",
    "VolCam,AutoLevelMinRange,itInteger,32,補正最小範囲,自動レベル補正の最小範囲を指定します,16\\n64\\n8",
    "VolCam,ProgressHideTime,itInteger,2000,進行バー非表示時間,進行バーの非表示時間を指定します,1000\\n8000\\n1000",
    "VolCam,CameraURL,itString,https://www.data.jma.go.jp/vois/data/obs/volcam/volcam.php?VC=,カメラURL,カメラのページのURL（後にカメラ番号を付けて取得します。空ならメインURLへOP=番号を送ります）を指定します,",
};

// The section of these rows is 5chBrowser, which differs from the class and list name, so a search
// for one does not find the other. BoardListURL is a full address, while the thread list, reply
// list and post rows hold relative pieces that mean nothing until joined to a board's address.
// TitleMarkDomain and JumpURL are not fetched: they are texts to be removed from thread titles and
// from links in replies.
const char* const BBSBrowserItems[] = {
    "5chBrowser,Enabled,itBoolean,0,5chBrowser表示,5chBrowser表示,",
    "5chBrowser,BoardListURL,itString,https://menu.5ch.net/bbsmenu.html,板一覧URL,板一覧URL,",
    "5chBrowser,ThreadListURL,itString,subject.txt,スレ一覧URL,スレ一覧URL,",
    "5chBrowser,ResListURL,itString,test/read.cgi/,レス一覧URL,レス一覧URL,",
    "5chBrowser,PostURL,itString,test/bbs.cgi,投稿URL,投稿URL,",
    "5chBrowser,Caption,itHeader,,接続,,",
    "5chBrowser,ReadTimeout,itInteger,20000,ReadTimeout,ReadTimeout,10000\\n60000\\n10000",
    "5chBrowser,ConnectTimeout,itInteger,20000,接続Timeout,接続Timeout,10000\\n60000\\n10000",
    "5chBrowser,UserAgent,itString,Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0,UserAgent,UserAgent,",
    "5chBrowser,RequestAccept,itString,text/html,RequestAccept,RequestAccept,",
    "5chBrowser,TitleMarkDomain,itString,5ch.net,タイトル表記ドメイン,スレッドタイトルから除くドメイン表記,",
    "5chBrowser,JumpURL,itString,http://jump.5ch.net/?,リンク転送URL,レス中のリンクから除く転送先の前置き,",
};

// BaseURL has no default, so switching Enabled on gives no address to connect to until the user
// enters one. LastResNo is limited to 2000 by its range; a board with higher reply numbers would
// need a wider one.
const char* const SupportBBSItems[] = {
    "SupportBBS,Enabled,itBoolean,0,SupportBBS表示,SupportBBS表示,",
    "SupportBBS,BaseURL,itString,,BaseURL,BaseURL,",
    "SupportBBS,ReadTimeout,itInteger,20000,ReadTimeout,ReadTimeout,10000\\n60000\\n10000",
    "SupportBBS,ConnectTimeout,itInteger,20000,接続Timeout,接続Timeout,10000\\n60000\\n10000",
    "SupportBBS,UserAgent,itString,Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0,UserAgent,UserAgent,",
    "SupportBBS,RequestAccept,itString,text/html,RequestAccept,RequestAccept,",
    "SupportBBS,LastResNo,itInteger,0,LastResNo,LastResNo,0\\n2000\\n10",
};

// The time rows use two units: CaptureInterval is in milliseconds, while both GIF delays are in
// hundredths of a second, the unit of the GIF format itself. By default a picture is taken each
// second and shown for 0.2 s, so the animation runs five times as fast as the event. Thirty
// pictures play for 29 x 0.2 + 2 = 7.8 s, the last one being held for 2 s. CaptureType counts from
// 0, so the default is Png.
const char* const ScreenShotItems[] = {
    "ScreenShot,Caption,itHeader,,静止画キャプチャ,,",
    "ScreenShot,EEWScreenCapture,itBoolean,1,EEW画面キャプチャ,EEWモード時に画面キャプチャするかどうか指定します,",
    "ScreenShot,CaptureFolder,itFolder,$(AppDir)/ScreenShot,フォルダ,スクリーンショットの保存フォルダを指定します,",
    "ScreenShot,MonitorScreenCapture,itBoolean,1,モニタ画面キャプチャ,モニタモニタ時に画面キャプチャするかどうか指定します,",
    "ScreenShot,CaptureInterval,itInteger,1000,EEWキャプチャ間隔,画面キャプチャ間隔をミリ秒単位で指定します（100..4000）,100\\n4000\\n100",
    "ScreenShot,CaptureType,itStrList,0,キャプチャ画像形式,キャプチャ画像形式を指定します,Png\\nJpg\\nGif",
    "ScreenShot,Caption,itHeader,,アニメGIF作成,,",
    "ScreenShot,MakeAnimatedGif,itBoolean,0,EEW時に自動作成,EEWのアニメGifを作成するかどうか指定します,",
    "ScreenShot,AnimatedGifFolder,itFolder,$(AppDir)/ScreenShot,保存フォルダ,アニメGifの保存フォルダを指定します,",
    "ScreenShot,DeleteFolderAfter,itBoolean,1,キャプチャ画像削除,アニメGif作成後、キャプチャ画像を削除するかどうか指定します,",
    "ScreenShot,GifFrameDelay,itInteger,20,フレーム表示時間,フレームの表示時間を1/100秒単位で指定します,10\\n800\\n10",
    "ScreenShot,GifLastFrameDelay,itInteger,200,最終フレーム表示時間,最終フレームの表示時間を1/100秒単位で指定します,10\\n800\\n10",
    "ScreenShot,AnimetedGifComment,itString,Soriva Anime,Gifコメント,アニメGifのコメントを指定します,",
};

// The threshold is an intensity or a magnitude; its range is that of the notification page's box.
const char* const NotificationItems[] = {
    "Notification,List0,itString,警報音\\n現在地の予想震度\\n猶予時間\\n状況情報,サウンドリスト,,",
    "Notification,List1,itString,警報音\\n現在地の予想震度\\n猶予時間\\n状況情報\\n震央名\\nマグニチュード\\n最大震度,サウンドリスト,,",
    "Notification,List2,itString,通知音\\n報番号\\n現在地の予想震度\\n猶予時間\\n状況情報\\n震央名\\nマグニチュード,サウンドリスト,,",
    "Notification,List3,itString,通知音\\n報番号\\n現在地の予想震度\\n猶予時間\\n震央名\\nマグニチュード\\n深さ\\n最大震度\\n状況情報,サウンドリスト,,",
    "Notification,List4,itString,通知音\\n報番号\\n現在地の予想震度\\n猶予時間\\n状況情報\\n震央名\\nマグニチュード\\n深さ,サウンドリスト,,",
    "Notification,List5,itString,通知音\\n報番号\\n震央名\\nマグニチュード\\n深さ\\n現在地の予想震度\\n猶予時間\\n状況情報,サウンドリスト,,",
    "Notification,Value0,itSingle,0.0,閾値,,0\\n10\\n0.5\\n1",
    "Notification,Value1,itSingle,0.0,閾値,,0\\n10\\n0.5\\n1",
    "Notification,Value2,itSingle,4.0,閾値,,0\\n10\\n0.5\\n1",
    "Notification,Value3,itSingle,4.5,閾値,,0\\n10\\n0.5\\n1",
    "Notification,Value4,itSingle,5.5,閾値,,0\\n10\\n0.5\\n1",
    "Notification,Value5,itSingle,0.0,閾値,,0\\n10\\n0.5\\n1",
    "Notification,Volume0,itSingle,0.80,音量,,0\\n1\\n0.25",
    "Notification,Volume1,itSingle,0.80,音量,,0\\n1\\n0.25",
    "Notification,Volume2,itSingle,0.75,音量,,0\\n1\\n0.25",
    "Notification,Volume3,itSingle,0.75,音量,,0\\n1\\n0.25",
    "Notification,Volume4,itSingle,0.70,音量,,0\\n1\\n0.25",
    "Notification,Volume5,itSingle,0.70,音量,,0\\n1\\n0.25",
    "Notification,Popup0,itBoolean,1,Popup,,",
    "Notification,Popup1,itBoolean,1,Popup,,",
    "Notification,Popup2,itBoolean,1,Popup,,",
    "Notification,Popup3,itBoolean,0,Popup,,",
    "Notification,Popup4,itBoolean,0,Popup,,",
    "Notification,Popup5,itBoolean,0,Popup,,",
    "Notification,Audio0,itBoolean,1,Audio,,",
    "Notification,Audio1,itBoolean,1,Audio,,",
    "Notification,Audio2,itBoolean,1,Audio,,",
    "Notification,Audio3,itBoolean,0,Audio,,",
    "Notification,Audio4,itBoolean,0,Audio,,",
    "Notification,Audio5,itBoolean,0,Audio,,",
    "Notification,Vibration0,itBoolean,1,Vibration,,",
    "Notification,Vibration1,itBoolean,1,Vibration,,",
    "Notification,Vibration2,itBoolean,1,Vibration,,",
    "Notification,Vibration3,itBoolean,0,Vibration,,",
    "Notification,Vibration4,itBoolean,0,Vibration,,",
    "Notification,Vibration5,itBoolean,0,Vibration,,",
    "Notification,CountdownFirst,itInteger,30,秒読みを先に,S波の到達までがこの秒数以内のとき、警報音のすぐ後に猶予時間を読み上げます,0\\n120\\n5",
};

// The count rows are the weights for measuring a post against MaxChar. With the defaults, 100
// kanji, one line break and one URL cost 200 + 1 + 23 = 224 of the 280 allowed, and a URL costs
// the same whatever its real length. These rows have no range, so this table sets no bounds on
// them. The keys and tokens start empty and belong to the user's own app and account; do not put
// real ones in here, since this text is built into the program.
const char* const TwitterItems[] = {
    "Twitter,Caption,itHeader,,認証情報,,",
    "Twitter,AccessToken,itString,,AccessToken,AccessToken,",
    "Twitter,AccessTokenSecret,itString,,AccessTokenSecret,AccessTokenSecret,",
    "Twitter,Caption,itHeader,,投稿詳細,,",
    "Twitter,EEWEnabled,itBoolean,0,EEW投稿,EEW投稿,",
    "Twitter,EEWItems,itString,,EEW投稿項目,EEW投稿項目,",
    "Twitter,EEWGifEnabled,itBoolean,0,EEW Gif投稿,EEW Gif投稿,",
    "Twitter,MonitorEnabled,itBoolean,0,強震モニタ投稿,強震モニタ投稿,",
    "Twitter,MonitorItems,itString,,強震モニタ投稿項目,強震モニタ投稿項目,",
    "Twitter,VolCamEnabled,itBoolean,0,火山カメラ投稿,火山カメラ投稿,",
    "Twitter,VolCamItems,itString,,火山カメラ投稿項目,火山カメラ投稿項目,",
    "Twitter,VolCamImageEnhancement,itBoolean,1,火山カメラ画質補正,火山カメラ画質補正,",
    "Twitter,VolCamInterval,itInteger,4,火山カメラ投稿間隔,火山カメラ投稿間隔,1\\n24\\n1",
    "Twitter,VolCam24hours,itBoolean,0,火山カメラ24時間投稿,火山カメラ24時間投稿,",
    "Twitter,JMAEnabled,itBoolean,0,JMA投稿,JMA投稿,",
    "Twitter,JMAItems,itString,,JMA投稿項目,JMA投稿項目,",
    "Twitter,Caption,itHeader,,文字カウント,,",
    "Twitter,MaxChar,itInteger,280,MaxChar,MaxChar,",
    "Twitter,KanjiCount,itInteger,2,KanjiCount,KanjiCount,",
    "Twitter,CRLFCount,itInteger,1,CRLFCount,CRLFCount,",
    "Twitter,URLCount,itInteger,23,URLCount,URLCount,",
    "Twitter,ImageCount,itInteger,0,ImageCount,ImageCount,",
    "Twitter,TheFirst,itBoolean,1,TheFirst,TheFirst,",
    "Twitter,Caption,itHeader,,アプリと接続先,,",
    "Twitter,ConsumerKey,itString,,Consumer Key,登録したアプリの API Key（キーリングに保存）,",
    "Twitter,ConsumerSecret,itString,,Consumer Secret,登録したアプリの API Key Secret（キーリングに保存）,",
    "Twitter,PostsPerHour,itInteger,10,1時間の投稿上限,1時間に投稿する数の上限,1\\n60\\n1",
    "Twitter,RequestTokenURL,itString,https://api.x.com/oauth/request_token,Request Token URL,Request Token URL,",
    "Twitter,AuthorizeURL,itString,https://api.x.com/oauth/authorize,認証ページ URL,認証ページ URL,",
    "Twitter,AccessTokenURL,itString,https://api.x.com/oauth/access_token,Access Token URL,Access Token URL,",
    "Twitter,PostURL,itString,https://api.x.com/2/tweets,投稿 URL,投稿 URL（v2 JSON）,",
    "Twitter,MediaUploadURL,itString,https://upload.twitter.com/1.1/media/upload.json,画像アップロード URL,画像アップロード URL,",
    "Twitter,TimelineURL,itString,https://api.x.com/1.1/statuses/home_timeline.json,タイムライン URL,タイムライン URL,",
    "Twitter,ConfigurationURL,itString,https://api.x.com/1.1/help/configuration.json,設定取得 URL,設定取得 URL,",
};

}  // namespace

// The two calls in the body address rows by position, so a row added to or removed from the top of
// NonUIItems makes them hit the wrong setting. Add new rows at the end, or at least after
// LastIndex.
TOptionsNonUI::TOptionsNonUI()
    : TOptionsItemList(QStringLiteral("TOptionsNonUI"), QString(), NonUIItems, int(std::size(NonUIItems))) {
  // Position 4 is LastWindowState. It is stored as a plain integer with an open last field, so the
  // number of its values has to come from the enum here. The + 1 turns the value wcMinimize into a
  // count that takes it in.
  Item(4).SetEnumCount(wcMinimize + 1);
  // Position 5 is LastIndex. KyoshinIndexCount is already a count, so it needs no + 1, and taking
  // the limit from the constant keeps it in step when an index is added.
  Item(5).SetEnumCount(KyoshinIndexCount);
}

// The row count comes from std::size, so rows can be added without touching the constructor, and
// the call would not compile if the table were turned into a bare pointer. The cast is there
// because std::size gives an unsigned size while the count is passed as an int. The tables are
// constant data made of literals, so they are ready even for an object built during static
// initialisation.
TOptionsBasic::TOptionsBasic()
    : TOptionsItemList(QStringLiteral("TOptionsBasic"), QStringLiteral("基本"), BasicItems, int(std::size(BasicItems))) {
}

TOptionsCtrls::TOptionsCtrls()
    : TOptionsItemList(QStringLiteral("TOptionsCtrls"), QString(), CtrlsItems, int(std::size(CtrlsItems))) {
}

TOptionsLocation::TOptionsLocation()
    : TOptionsItemList(QStringLiteral("TOptionsLocation"), QStringLiteral("現在地"), LocationItems, int(std::size(LocationItems))) {
}

TOptionsEEW::TOptionsEEW()
    : TOptionsItemList(QStringLiteral("TOptionsEEW"), QStringLiteral("EEW"), EEWItems, int(std::size(EEWItems))) {
}

TOptionsKyoshinAccess::TOptionsKyoshinAccess()
    : TOptionsItemList(QStringLiteral("TOptionsKyoshinAccess"), QStringLiteral("モニタ接続"), KyoshinAccessItems, int(std::size(KyoshinAccessItems))) {
}

TOptionsKyoshinBasic::TOptionsKyoshinBasic()
    : TOptionsItemList(QStringLiteral("TOptionsKyoshinBasic"), QStringLiteral("モニタ基本"), KyoshinBasicItems, int(std::size(KyoshinBasicItems))) {
}

// SpotReactedBy decides which threshold counts: 0 takes the increase and SpotIncThreshold, 1 the
// absolute value and SpotAbsThreshold. ReactedBlendRate may go down to -1, so code that uses it
// has to cope with a change towards darker as well as brighter. MoveAndZoomMap, Wakeup, StayOnTop
// and MiniWinClose exist in the EEW table too, with other defaults for the first and third, so a
// name identifies a setting only together with its section.
TOptionsKyoshinAdvanced::TOptionsKyoshinAdvanced()
    : TOptionsItemList(QStringLiteral("TOptionsKyoshinAdvanced"), QStringLiteral("モニタ監視"), KyoshinAdvancedItems, int(std::size(KyoshinAdvancedItems))) {
}

TOptionsMonitorPref::TOptionsMonitorPref()
    : TOptionsItemList(QStringLiteral("TOptionsMonitorPref"), QStringLiteral("モニタ感度"), MonitorPrefItems, int(std::size(MonitorPrefItems))) {
}

TOptionsEEWPanel::TOptionsEEWPanel()
    : TOptionsItemList(QStringLiteral("TOptionsEEWPanel"), QStringLiteral("EEWパネル"), EEWPanelItems, int(std::size(EEWPanelItems))) {
}

TOptionsShindo::TOptionsShindo()
    : TOptionsItemList(QStringLiteral("TOptionsShindo"), QStringLiteral("震度表示"), ShindoItems, int(std::size(ShindoItems))) {
}

TOptionsNetAccess::TOptionsNetAccess()
    : TOptionsItemList(QStringLiteral("TOptionsNetAccess"), QStringLiteral("ネットワーク"), NetAccessItems, int(std::size(NetAccessItems))) {
}

TOptionsLPKyoshinAccess::TOptionsLPKyoshinAccess()
    : TOptionsItemList(QStringLiteral("TOptionsLPKyoshinAccess"), QStringLiteral("長周期地震"), LPKyoshinAccessItems, int(std::size(LPKyoshinAccessItems))) {
}

TOptionsJapanMap::TOptionsJapanMap()
    : TOptionsItemList(QStringLiteral("TOptionsJapanMap"), QStringLiteral("地図"), JapanMapItems, int(std::size(JapanMapItems))) {
}

// The body runs after the base class has taken in the table and after FMapList has been
// constructed, which Loaded needs, as it reads the one and fills the other.
TOptionsMapPos::TOptionsMapPos()
    : TOptionsItemList(QStringLiteral("TOptionsMapPos"), QString(), MapPosItems, int(std::size(MapPosItems))) {
  // Parses the default views at once, so that FMapList has its entries before any stored settings
  // are read. The base constructor could not do this: while it runs, a virtual call does not reach
  // a derived class.
  Loaded();
}

TOptionsTimeSlider::TOptionsTimeSlider()
    : TOptionsItemList(QStringLiteral("TOptionsTimeSlider"), QStringLiteral("スライダ"), TimeSliderItems, int(std::size(TimeSliderItems))) {
}

TOptionsEqHistory::TOptionsEqHistory()
    : TOptionsItemList(QStringLiteral("TOptionsEqHistory"), QStringLiteral("地震履歴"), EqHistoryItems, int(std::size(EqHistoryItems))) {
}

TOptionsVolCam::TOptionsVolCam()
    : TOptionsItemList(QStringLiteral("TOptionsVolCam"), QStringLiteral("火山カメラ"), VolCamItems, int(std::size(VolCamItems))) {
}

TOptionsBBSBrowser::TOptionsBBSBrowser()
    : TOptionsItemList(QStringLiteral("TOptionsBBSBrowser"), QString(), BBSBrowserItems, int(std::size(BBSBrowserItems))) {
}

TOptionsSupportBBS::TOptionsSupportBBS()
    : TOptionsItemList(QStringLiteral("TOptionsSupportBBS"), QString(), SupportBBSItems, int(std::size(SupportBBSItems))) {
}

TOptionsScreenShot::TOptionsScreenShot()
    : TOptionsItemList(QStringLiteral("TOptionsScreenShot"), QStringLiteral("ScreenShot"), ScreenShotItems, int(std::size(ScreenShotItems))) {
}

// Six numbered slots run through six groups in the same order, with no header between them, so
// slot k of group g is at 6 * g + k: Value3 is at 9 and Popup0 at 18. A List default is a sequence
// of parts to be played in order, starting with a tone. CountdownFirst can change that order: with
// its default 30, a wave 25 s away has the remaining time read right after the alert tone, while
// one 40 s away leaves the list as written.
TOptionsNotification::TOptionsNotification()
    : TOptionsItemList(QStringLiteral("TOptionsNotification"), QString(), NotificationItems, int(std::size(NotificationItems))) {
}

TOptionsTwitter::TOptionsTwitter()
    : TOptionsItemList(QStringLiteral("TOptionsTwitter"), QString(), TwitterItems, int(std::size(TwitterItems))) {
}

// Rebuilds the parsed views from the current row values. It can be called any number of times,
// since it starts from an empty list each time. Positions and references into FMapList do not
// outlast the call, but a shared_ptr taken from it keeps its old record alive.
void TOptionsMapPos::Loaded() {
  FMapList.clear();
  // An entry is added for each row even when GetRec returns null, so that FMapList[i] always
  // belongs to row i. Skipping the bad ones would move later views to the wrong number; readers
  // therefore have to check an entry for null before use.
  for (int i = 0; i < Count(); ++i) FMapList.push_back(GetRec(GetStr(i)));
}

// Turns one packed view into a record, or returns nullptr if a part cannot be read. The text may
// come from the user's stored settings and not just from MapPosItems, so nothing about it is taken
// for granted. The record is handed out as const because several holders can share it.
std::shared_ptr<const TMapPosRec> TOptionsMapPos::GetRec(const QString& value) {
  // The split keeps empty parts, so a missing value between two plus signs does not shift the ones
  // after it; it fails later as a number. Negative numbers pass, but an exponent written as 1e+2
  // would be cut in two.
  const QStringList parts = value.split(QLatin1Char('+'));
  // Ten plus signs make eleven parts, and the highest index read below is 10, so this check guards
  // all the accesses. An empty string gives one part and ends here without a log line. Parts
  // beyond the eleventh are ignored.
  if (parts.size() < 11) return nullptr;
  auto rec = std::make_shared<TMapPosRec>();
  rec->Name = parts[0];
  // Stays true until some part cannot be read, and is never set back, so one bad part rejects the
  // whole view however many good ones follow.
  bool ok = true;
  // Marks a view that was readable but had a number outside its limits. It is kept apart from ok
  // because such a view is still used after clamping.
  bool bounded = false;
  // Reads part i as a number between min and max. An unreadable part gives min just to return
  // something valid; the cleared ok flag makes sure that this value never leaves GetRec. With a
  // name such as A+B, parts[1] would be B, which fails here and rejects the view.
  auto number = [&](int i, double min, double max) {
    bool good = false;
    const double v = parts[i].trimmed().toDouble(&good);
    if (!good || !std::isfinite(v)) {
      ok = false;
      return min;
    }
    // This has to look at v before the clamp, because the clamped value is always inside the
    // limits. The |= keeps a hit from an earlier part.
    bounded |= v < min || v > max;
    return std::clamp(v, min, max);
  };
  // Reads part i as a panel position. Unlike a coordinate, a number outside the enum is rejected
  // and not clamped: these numbers name places, so the nearest valid one would be an arbitrary
  // other place.
  auto panel = [&](int i) {
    bool good = false;
    const int v = parts[i].trimmed().toInt(&good);
    // The range check comes before the cast to TMapPos, so no value outside mpNone to
    // mpLeftBottmwIndex gets into a record. A new position added after the last one needs this
    // limit moved too. A fraction such as 1.5 fails in toInt.
    if (!good || v < mpNone || v > mpLeftBottmwIndex) {
      ok = false;
      return mpNone;
    }
    return TMapPos(v);
  };
  // Longitude is x and latitude y, in the order of the string. C++ does not fix which of the two
  // calls runs first, but that does no harm here, as each reads its own part and the flags only
  // ever change one way.
  rec->Center = QPointF(number(1, MinLongitude, MaxLongitude), number(2, MinLatitude, MaxLatitude));
  rec->Zoom = float(number(3, MinMapZoom, MaxMapZoom));
  // Parts 4 to 9 are three pairs, each with the normal view before the EEW view, and part 10
  // stands alone. All seven use the same check, so swapped indexes would raise no error and just
  // put panels in the wrong places. For Map0 the intensity panel gets 5 in normal mode and 3 in
  // EEW mode.
  rec->IndexPanelInNormal = panel(4);
  rec->IndexPanelInEEW = panel(5);
  rec->ShindoPanelInNormal = panel(6);
  rec->ShindoPanelInEEW = panel(7);
  rec->ScalePanelInNormal = panel(8);
  rec->ScalePanelInEEW = panel(9);
  rec->EEWPanel = panel(10);
  // Checked after all parts have been read and before bounded, so a view with several faults gives
  // one log line, and a rejected view is not also reported as brought inside.
  if (!ok) {
    WriteLog(ltError, QStringLiteral("TOptionMapPos.GetRec"), QStringLiteral("bad map view: ") + value);
    return nullptr;
  }
  // The view is still good to use, but no longer the one that was stored, so the change is logged
  // with the original text. The stored string itself is left as it is, so the same line appears
  // again at the next parse.
  if (bounded)
    WriteLog(ltError, QStringLiteral("TOptionMapPos.GetRec"),
             QStringLiteral("map view out of bounds, brought inside: ") + value);
  return rec;
}
