#include "ui/shell/qt_ui_services.h"

#include <gtest/gtest.h>

#include <string>

namespace quorv::shell {
namespace {

TEST(ToQtFilterTest, EveryEntryShowsItsPatternsOnce) {
  struct Case {
    const char* filter;
    const char* expected;
  };
  const Case cases[] = {
      // The program's own dialogs: the description already names the pattern.
      {"Set files (*.hdr)|*.hdr", "Set files (*.hdr)"},
      {"Text files (*.txt)|*.txt", "Text files (*.txt)"},
      {"TXT files (*.txt)|*.txt", "TXT files (*.txt)"},
      {"HDR files (*.hdr)|*.hdr", "HDR files (*.hdr)"},
      {"HDR files (*.*)|*.*", "HDR files (*.*)"},
      {"3D-data files (*.txt)|*.txt", "3D-data files (*.txt)"},
      {"Tree data files (*.bin)|*.bin", "Tree data files (*.bin)"},
      {"NOD files (*.nod)|*.nod", "NOD files (*.nod)"},
      // A description whose list differs from the pattern shows the pattern that filters.
      {"NOD files (*.tri)|*.tri", "NOD files (*.tri)"},
      {"NOD files (*.nod)|*.tri", "NOD files (*.tri)"},
      // Descriptions without a list get one; several entries and patterns.
      {"All files|*.*", "All files (*.*)"},
      {"Images|*.raw;*.hdr", "Images (*.raw *.hdr)"},
      {"Text files (*.txt)|*.txt|All files|*.*", "Text files (*.txt);;All files (*.*)"},
      {"Raster (DEM) files|*.hdr", "Raster (DEM) files (*.hdr)"},
      {"|*.txt", "(*.txt)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ToQtFilter(c.filter).toStdString(), c.expected);
  }
}

}  // namespace
}  // namespace quorv::shell
