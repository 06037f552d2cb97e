#pragma once
// Readers of JMA's volcano camera pages, pure functions. Two page shapes are read:
// - the camera list: region headings (a label "for='REGION<n>'") followed by camera links, either
//   script calls "slctCAM(<no>)" (the former list page) or links "volcam.php?VC=<no>" (the current
//   one), each with the camera's name as the link text;
// - one camera's page: lines "file_array[<n>] = '<path>';" naming its recent pictures, either
//   ".../gazo/<yyyymmddhhnnss>....jpg" (former) or "../camera/<folder>/<yyyymmddhhnnss>.jpg" (current).
// Anything else in the pages is ignored; nothing in them is trusted beyond these shapes.

#include <QString>
#include <vector>

#include "common/date_time.h"

constexpr int VolCamRegionCount = 5;
struct TVolCamRegion {
  const char* Button;  // the region button's caption
  const char* Title;   // the list header's title
};
extern const TVolCamRegion VolCamRegions[VolCamRegionCount];

struct TVolCamListEntry {
  QString Name;
  int Region = 0;  // 0 to VolCamRegionCount - 1 (headings past the last go with the last region)
  int VolNo = 0;   // the site's camera number, positive
};

// The cameras of a list page in page order; a camera number listed twice keeps its first entry.
std::vector<TVolCamListEntry> ParseVolCamList(const QString& page);

struct TVolCamPictureName {
  QString FileName;  // relative to the picture folder (ImageURL), checked by IsSafePictureName
  TDateTime Time;    // from the file name, never zero
};

// The pictures of a camera page, newest first, one per time, at most maxImages of the newest.
// Names that are not safe or carry no valid time are left out.
std::vector<TVolCamPictureName> ParseVolCamPictures(const QString& page, int maxImages);

// The picture's time: the first 14 characters of the name's last part as yyyymmddhhnnss; zero when
// they are not a valid time.
TDateTime VolCamPictureTime(const QString& fileName);

// A relative path of letters, digits, "_", "-", "." and "/" parts, none empty, "." or "..", ending
// in .jpg, .jpeg or .png, at most 200 characters.
bool IsSafePictureName(const QString& fileName);

