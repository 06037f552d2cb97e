// The list and picture-name readers on the former and current page shapes and on broken ones.

#include <gtest/gtest.h>

#include <QFile>

#include "sim/sim_volcano.h"
#include "support/test_paths.h"
#include "volcano/volcano_parse.h"
#include "volcano/volcano_picture.h"

namespace {

// One page and the cameras it must yield, in page order, because the test compares them by index.
// Each expected entry gives the name, the region and the camera number.
struct TListCase {
  const char* Label;
  const char* Page;
  std::vector<TVolCamListEntry> Expected;
};

QString U(const char* s) { return QString::fromUtf8(s); }

// Former list page: script links, one camera a line, ended by a line beginning with "hidden".
const char* const FormerList =
    "<html><body>\n"
    "<input type='radio' id='r0'><label for='REGION0'>北海道</label>\n"
    "<ul>\n"
    "<li>&emsp;<a href=\"javascript:slctCAM(101)\">雌阿寒岳 ポンマチネシリ</a></li>\n"
    "<li>&emsp;<a href=\"javascript:slctCAM(112)\">十勝岳 望岳台</a></li>\n"
    "</ul><label for='REGION1'>東北地方</label>\n"
    "<li>&emsp;<a href=\"javascript:slctCAM(212)\">蔵王山 刈田岳&amp;御釜</a></li>\n"
    "hidden_fields\n"
    "<li>&emsp;<a href=\"javascript:slctCAM(999)\">after the end</a></li>\n";

// Current list page: query links, names with a ruby reading, several to a line.
const char* const CurrentList =
    "<a href='./volcam.php?VC=99999'>a link before the list</a>\n"
    "<label for='REGION1'>北海道</label><ul><li><a href='./volcam.php?VC=10401'>アトサヌプリ 硫黄山</a></li>"
    "<li><a href='./volcam.php?VC=11201'>十勝岳　望岳台</a></li></ul>\n"
    "<label for='REGION2'>東北地方</label>\n"
    "<label for='REGION3'>関東・中部地方</label><li><a href='./volcam.php?VC=30601'>浅間山 鬼押</a></li>\n"
    "<label for='REGION4'>伊豆・小笠原諸島</label>\n"
    "<label for='REGION5'>九州地方</label>"
    "<li><a href='./volcam.php?VC=50301'>阿蘇山 <ruby><rb>車帰</rb><rt>くるまがえり</rt></ruby></a></li>\n"
    "<label for='REGION6'>南西諸島</label><li><a href='./volcam.php?VC=50901'>諏訪之瀬島 御岳</a></li>\n";

TEST(VolCamParse, ListTable) {
  // Region counts the headings from 0 in page order and does not use the number in the label:
  // REGION0 on the former page and REGION1 on the current one both give 0. It stops at 4, so
  // cameras under the sixth heading keep region 4. Links before the first heading yield nothing.
  // In names, a full-width space or a tab becomes a plain space and the ruby reading is left out.
  // The literal with \x01 is split because a hex escape takes in following hex digits and would
  // swallow the b.
  const TListCase cases[] = {
      {"former shape", FormerList, {{U("雌阿寒岳 ポンマチネシリ"), 0, 101}, {U("十勝岳 望岳台"), 0, 112}, {U("蔵王山 刈田岳&御釜"), 1, 212}}},
      {"current shape (a sixth heading goes with the last region)",
       CurrentList,
       {{U("アトサヌプリ 硫黄山"), 0, 10401},
        {U("十勝岳 望岳台"), 0, 11201},
        {U("浅間山 鬼押"), 2, 30601},
        {U("阿蘇山 車帰"), 4, 50301},
        {U("諏訪之瀬島 御岳"), 4, 50901}}},
      {"empty page", "", {}},
      {"no region heading", "<li><a href='./volcam.php?VC=10401'>x</a></li>", {}},
      {"link text never closed", "<label for='REGION1'>a</label><a href='./volcam.php?VC=10401'>name", {}},
      {"number too large or missing",
       "<label for='REGION1'>a</label><a href='?VC=123456789'>big</a><a href='?VC=x'>none</a><a href='?VC=7'>ok</a>",
       {{U("ok"), 0, 7}}},
      {"empty name, then a repeated number",
       "<label for='REGION1'>a</label><a href='?VC=5'> <b></b> </a><a href='?VC=6'>six</a><a href='?VC=6'>again</a>",
       {{U("six"), 0, 6}}},
      {"VC= inside a word is no link", "<label for='REGION1'>a</label><a href='/xVC=8'>no</a>", {}},
      {"control characters are dropped", "<label for=\"REGION1\">a</label><a href='?VC=9'>a\x01" "b\tc</a>", {{U("ab c"), 0, 9}}},
      {"unknown entity kept as text", "<label for='REGION1'>a</label><a href='?VC=3'>&bogus; &#xD800;</a>", {{U("&bogus; &#xD800;"), 0, 3}}},
  };
  for (const TListCase& c : cases) {
    const auto got = ParseVolCamList(QString::fromUtf8(c.Page));
    // Fatal, because the loop below indexes Expected by the size of the result. A failure here
    // also ends the test before the remaining cases run.
    ASSERT_EQ(got.size(), c.Expected.size()) << c.Label;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Name, c.Expected[i].Name) << c.Label << " " << i;
      EXPECT_EQ(got[i].Region, c.Expected[i].Region) << c.Label << " " << i;
      EXPECT_EQ(got[i].VolNo, c.Expected[i].VolNo) << c.Label << " " << i;
    }
  }
}

// One camera page, the limit passed to the reader and the file names it must return.
struct TPictureCase {
  const char* Label;
  const char* Page;
  int MaxImages;
  std::vector<const char*> Expected;  // file names, newest first
};

TEST(VolCamParse, PictureTable) {
  // The expected name is what follows gazo/ or ../camera/, so the current shape keeps its camera
  // folder. The last path part must begin with a valid 14-digit time; a suffix such as _101 may
  // follow, but a leading x or month 13 drops the entry. Sorting comes before the limit: with
  // three pictures listed oldest first and a limit of 2, those of 00:04 and 00:02 remain, in that
  // order. A .. anywhere in the path drops the entry, even where it would lead back inside the
  // folder.
  const TPictureCase cases[] = {
      {"former shape",
       "var x;\nfile_array[0]='/svd/volcam/data/gazo/20190101120000_101.jpg';\n"
       "file_array[1]='/svd/volcam/data/gazo/20190101121000_101.jpg';\nfile_array.sort();",
       20,
       {"20190101121000_101.jpg", "20190101120000_101.jpg"}},
      {"current shape",
       "file_array[0] = \"../camera/104_82002710/20260829090601.jpg\";\n"
       "file_array[1] = \"../camera/104_82002710/20260829090401.jpg\";",
       20,
       {"104_82002710/20260829090601.jpg", "104_82002710/20260829090401.jpg"}},
      {"listed oldest first, more than the limit: the newest kept",
       "file_array[0]='gazo/20200101000000.jpg';file_array[1]='gazo/20200101000200.jpg';"
       "file_array[2]='gazo/20200101000400.jpg';",
       2,
       {"20200101000400.jpg", "20200101000200.jpg"}},
      {"one picture per time", "file_array[0]='gazo/20200101000000.jpg';file_array[1]='gazo/20200101000000.jpg';", 20,
       {"20200101000000.jpg"}},
      {"path climbing out of the folder",
       "file_array[0]=\"../camera/../../../etc/20200101000000.jpg\";file_array[1]=\"../camera/a/../20200101000200.jpg\";",
       20,
       {}},
      {"absolute address or odd characters",
       "file_array[0]='gazo//20200101000000.jpg';file_array[1]='gazo/20200101000200 x.jpg';"
       "file_array[2]='gazo/20200101000400.jpg?x=1';",
       20,
       {}},
      {"not a picture", "file_array[0]='gazo/20200101000000.html';", 20, {}},
      {"invalid or missing time",
       "file_array[0]='gazo/20201301000000.jpg';file_array[1]='gazo/2020.jpg';file_array[2]='gazo/x20200101000000.jpg';",
       20,
       {}},
      {"broken assignments",
       "file_array[='gazo/20200101000000.jpg';file_array[1] 'gazo/20200101000200.jpg';file_array[2]='gazo/20200101000400.jpg",
       20,
       {}},
      {"no list", "<html></html>", 20, {}},
      {"limit 0", "file_array[0]='gazo/20200101000000.jpg';", 0, {}},
  };
  for (const TPictureCase& c : cases) {
    const auto got = ParseVolCamPictures(QString::fromUtf8(c.Page), c.MaxImages);
    ASSERT_EQ(got.size(), c.Expected.size()) << c.Label;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].FileName, QString::fromLatin1(c.Expected[i])) << c.Label << " " << i;
      EXPECT_EQ(got[i].Time, VolCamPictureTime(got[i].FileName)) << c.Label;
      // Without this the comparison above would also pass if both times were zero, the mark of an
      // unreadable name.
      EXPECT_FALSE(got[i].Time.IsZero()) << c.Label;
    }
  }
  // Fixes the helper itself to a known time, since the loop only compares the reader with that
  // same helper. The folder before the slash plays no part.
  EXPECT_EQ(VolCamPictureTime(QStringLiteral("a/20260829090601.jpg")), TDateTime::Encode(2026, 8, 29, 9, 6, 1));
}

// Found by fuzzing: a NUL between the name and a space left the name with a trailing space.
// The fixture is the fuzzer's input: its first byte picked the list reader.
TEST(VolCamParse, NamesAreTrimmedAfterControlCharactersGo) {
  QFile f(FixturePath(QStringLiteral("volcano/fuzz-list-name-edge.bin")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray input = f.readAll().mid(1);
  const auto cameras = ParseVolCamList(QString::fromUtf8(input));
  // An empty result would let the loop below pass without checking a single name.
  ASSERT_FALSE(cameras.empty());
  for (const auto& c : cameras) EXPECT_EQ(c.Name, c.Name.trimmed()) << c.Name.toStdString();
  // The same edge in short: the NUL goes, the space before it with it.
  const auto small = ParseVolCamList(QString::fromUtf8(QByteArray("<label for='REGION1'>a</label><a href='?VC=4'>x \0</a>", 53)));
  // The length 53 given above counts the NUL: 30 bytes of label, 16 of opening tag, 3 of name and
  // 4 of closing tag. Without it QByteArray would end at the NUL, and a link whose text is never
  // closed yields no camera.
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].Name, QStringLiteral("x"));
}

// The simulator's pages are the current shape: the reader finds every camera and picture.
TEST(VolCamParse, ReadsTheSimulatorsPages) {
  const auto cameras = ParseVolCamList(QString::fromUtf8(SimVolcanoListPage()));
  // Must hold before the loop, which uses one index for both lists; the reader has to keep the
  // simulator's order.
  ASSERT_EQ(cameras.size(), SimVolcanoCameras().size());
  for (size_t i = 0; i < cameras.size(); ++i) {
    EXPECT_EQ(cameras[i].VolNo, SimVolcanoCameras()[i].VolNo);
    EXPECT_EQ(cameras[i].Region, SimVolcanoCameras()[i].Region);
  }
  EXPECT_EQ(cameras[6].Name, U("阿蘇山 草千里"));
  // A fixed time makes the page repeatable. At 14:39:10 the newest picture listed is that of
  // 14:36:00.
  const TDateTime t = TDateTime::Encode(2026, 12, 15, 14, 39, 10);
  const auto pictures = ParseVolCamPictures(QString::fromUtf8(SimVolcanoCameraPage(SimVolcanoCameras()[3], t)), 20);
  ASSERT_EQ(pictures.size(), 20u);
  EXPECT_EQ(pictures.front().FileName, QStringLiteral("306_sim01/20261215143600.jpg"));
  // Twenty pictures two minutes apart span 19 * 2 = 38 minutes, from 14:36 back to 13:58.
  EXPECT_EQ(pictures.back().Time, TDateTime::Encode(2026, 12, 15, 13, 58, 0));
}

// The simulator's pictures: only those already taken, on the two-minute grid, decodable 640 x 480
// pictures that the level correction changes.
TEST(VolCamParse, SimulatorServesItsPictures) {
  const TDateTime t = TDateTime::Encode(2026, 12, 15, 14, 39, 10);
  const auto list = SimVolcanoAnswer(QStringLiteral("/volcam/volcam.php"), QString(), t);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->Body, SimVolcanoListPage());
  // A refused query still gets an answer, with status 404. That differs from the empty optional
  // expected at the end of this test for a path containing .. as a folder.
  EXPECT_EQ(SimVolcanoAnswer(QStringLiteral("/volcam/volcam.php"), QStringLiteral("VC=1"), t)->Status, 404);
  const auto picture = SimVolcanoAnswer(QStringLiteral("/volcam/camera/306_sim01/20261215143600.jpg"), QString(), t);
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->Status, 200);
  const QImage image = DecodeVolCamPicture(picture->Body);
  // The size matters for the next step too, because DoAutoLevels leaves pictures of other sizes
  // unchanged.
  ASSERT_EQ(image.size(), QSize(640, 480));
  // DoAutoLevels works in place, so it gets a copy and the decoded picture stays available for
  // comparison.
  QImage corrected = image;
  DoAutoLevels(corrected, 32);
  // Holds only if the simulated picture spans enough brightness levels; one with a range below the
  // minimum of 32 would come back unchanged.
  EXPECT_NE(corrected, image);
  // 14:38:00 is on the grid and 70 seconds past, but still not served, so a picture appears only
  // some time after the moment in its name.
  EXPECT_EQ(SimVolcanoAnswer(QStringLiteral("/volcam/camera/306_sim01/20261215143800.jpg"), QString(), t)->Status, 404)
      << "not taken yet";
  // 14:35:00 is older than the picture served above, so only its odd minute can be the reason for
  // the 404.
  EXPECT_EQ(SimVolcanoAnswer(QStringLiteral("/volcam/camera/306_sim01/20261215143500.jpg"), QString(), t)->Status, 404)
      << "off the grid";
  EXPECT_FALSE(SimVolcanoAnswer(QStringLiteral("/volcam/camera/../x/20261215143600.jpg"), QString(), t).has_value());
}

}  // namespace
