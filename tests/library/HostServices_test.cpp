// The registration points the library offers its hosts: front-end services
// and localised texts.

#include <gtest/gtest.h>

#include <string>

#include "library/FrontEndServices.h"
#include "library/IString.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

TEST(FrontEndServices, LeastAnswersUntilTheFrontEndRegisters) {
  EXPECT_FALSE(quickValidate(L"/x.m4a"));
  EXPECT_FALSE(getAacWriteEnabled());
  setQuickValidateHandler([](const std::wstring& path) { return path == L"/good.m4a"; });
  setAacWriteEnabledHandler([] { return true; });
  EXPECT_TRUE(quickValidate(L"/good.m4a"));
  EXPECT_FALSE(quickValidate(L"/bad.m4a"));
  EXPECT_TRUE(getAacWriteEnabled());
  setQuickValidateHandler([](const std::wstring&) -> bool { throw 1; });
  EXPECT_FALSE(quickValidate(L"/good.m4a")) << "nothing is thrown";
  setQuickValidateHandler(nullptr);
  setAacWriteEnabledHandler(nullptr);
  EXPECT_FALSE(getAacWriteEnabled());
}

TEST(IString, TextsComeFromTheHostOnceAndAreEmptyWithoutOne) {
  size_t before = registeredIStringCount();
  {
    IString none(40128);
    EXPECT_EQ(none.getText(), L"");
    EXPECT_EQ(registeredIStringCount(), before + 1);
    IString unnumbered(0);
    EXPECT_EQ(registeredIStringCount(), before + 1);

    doubles::ScopedTextSource texts({{40128, L"Playlist %ls"}, {7, L"%d %ls"}});
    IString named(40128);
    EXPECT_EQ(named.length(), 12u);
    EXPECT_EQ(none.getText(), L"Playlist %ls") << "texts were reset when the source changed";
    std::wstring out;
    formatIString(out, named, L"Mix");
    EXPECT_EQ(out, L"Playlist Mix");
    IString unsafe(7);
    formatIString(out, unsafe, L"Mix");
    EXPECT_EQ(out, L"%d %ls") << "a format that wants other arguments is not applied";
  }
  EXPECT_EQ(registeredIStringCount(), before);
}

TEST(IString, Dates) {
  wchar_t buffer[256];
  formatDate(buffer, 0, true);
  std::wstring text = buffer;
  EXPECT_TRUE(text == L"Jan 01, 1970" || text == L"Dec 31, 1969") << text;
  doubles::ScopedTextSource texts({{3, L"Added %ls"}});
  IString format(3);
  std::wstring out;
  formatDateIString(out, format, 0);
  EXPECT_EQ(out.rfind(L"Added ", 0), 0u);
  EXPECT_EQ(out.size(), 6 + text.size());
}

}  // namespace
}  // namespace Corvanta
