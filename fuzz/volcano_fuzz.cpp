// Fuzzing of the volcano camera page readers: the first byte picks the reader (0 the camera list,
// 1 a camera's picture list, 2 the file-name checks), the rest is its input. A reader may refuse
// anything, but never reads outside its data, and what it returns keeps its promises: camera
// numbers positive and unique, regions in range, picture names safe with strictly newer times
// first, saved file names of safe characters only.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/safe_file_name.h"
#include "volcano/volcano_parse.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "volcano_fuzz: %s\n", what);
  std::abort();
}

bool SafeChars(const QString& s) {
  for (const QChar c : s)
    if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
                                c == QLatin1Char('.') || c == QLatin1Char('/'))))
      return false;
  return true;
}

void CheckList(const QString& page) {
  std::set<int> numbers;
  for (const TVolCamListEntry& e : ParseVolCamList(page)) {
    if (e.VolNo <= 0 || !numbers.insert(e.VolNo).second) Fail("camera number not positive or repeated");
    if (e.Region < 0 || e.Region >= VolCamRegionCount) Fail("region out of range");
    if (e.Name.isEmpty() || e.Name.size() > 100 || e.Name != e.Name.trimmed()) Fail("bad camera name");
  }
}

void CheckPictures(const QString& page, int maxImages) {
  const auto pictures = ParseVolCamPictures(page, maxImages);
  if (int(pictures.size()) > maxImages) Fail("more pictures than asked for");
  for (size_t i = 0; i < pictures.size(); ++i) {
    const TVolCamPictureName& p = pictures[i];
    if (!IsSafePictureName(p.FileName) || !SafeChars(p.FileName)) Fail("unsafe picture name");
    if (p.FileName.startsWith(QLatin1Char('/')) || p.FileName.contains(QLatin1String(".."))) {
      // ".." may only appear inside a part such as "a..jpg", never as a part.
      for (const QString& part : p.FileName.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String("..")) Fail("picture name leaves its folder");
    }
    if (p.Time.IsZero() || p.Time != VolCamPictureTime(p.FileName)) Fail("picture time");
    if (i > 0 && !(pictures[i - 1].Time > p.Time)) Fail("pictures not newest first, one per time");
  }
}

void CheckNames(const QString& name) {
  const QString safe = SafeFileName(name, QStringLiteral("image"));
  if (safe.isEmpty() || safe.size() > 100 || safe.startsWith(QLatin1Char('.')) || safe.contains(QLatin1Char('/')) ||
      !SafeChars(safe))
    Fail("unsafe file name");
  (void)IsSafePictureName(name);
  (void)VolCamPictureTime(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  switch (data[0] % 3) {
    case 0: CheckList(text); break;
    case 1: CheckPictures(text, size > 1 ? 1 + data[1] % 40 : 20); break;
    default: CheckNames(text); break;
  }
  return 0;
}
