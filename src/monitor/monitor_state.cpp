/*
 * Defines the live monitor's shared values in their starting state: switches off, no view change
 * pending and no image time on display.
 */
#include "monitor/monitor_state.h"

TMapView MapView;
std::atomic<bool> MapMoved{false};
// Reads as (-1, -1) until SetHomeMapPos() stores a position.
std::atomic<QPoint> HomeMapPosition{QPoint(-1, -1)};
std::atomic<uint8_t> DisplayedKyoshinIndex{acmap_s};
std::atomic<bool> MonitorDisplayOn{false};
std::atomic<bool> MonitorAnalyzeOn{false};
std::atomic<bool> ShindoOn{false};

TPublishedImage MonitorLayerBitmap;
TPublishedImage IndexPanelBitmap;
TPublishedImage InfoLayerBitmap;
TPublishedImage EEWLayerBitmap;
TPublishedImage EEWPanelBitmap;
TPublishedImage ReplayLayerBitmap;
TPublishedImage ReplayPanelBitmap;
TPublishedImage ShindoPanelBitmap;
std::atomic<int> ShindoPanelHeight{0};
std::atomic<int64_t> DisplayedTimeMs{0};
