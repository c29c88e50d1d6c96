// The registration points the library offers its hosts: front-end services
// and localised texts.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "library/FrontEndServices.h"
#include "library/IString.h"
#include "support/LibraryDoubles.h"

namespace Corvanta {
namespace {

// The handlers live for the whole process, so the test ends by passing null to both setters, which
// brings back the answer false and keeps these lambdas out of later tests.
TEST(FrontEndServices, LeastAnswersUntilTheFrontEndRegisters) {
  EXPECT_FALSE(quickValidate(L"/x.m4a"));
  EXPECT_FALSE(getAacWriteEnabled());
  setQuickValidateHandler([](const std::wstring& path) { return path == L"/good.m4a"; });
  setAacWriteEnabledHandler([] { return true; });
  EXPECT_TRUE(quickValidate(L"/good.m4a"));
  EXPECT_FALSE(quickValidate(L"/bad.m4a"));
  EXPECT_TRUE(getAacWriteEnabled());
  // This handler throws an int, so catching std::exception alone would let it through;
  // quickValidate has to turn whatever is thrown into false.
  setQuickValidateHandler([](const std::wstring&) -> bool { throw 1; });
  EXPECT_FALSE(quickValidate(L"/good.m4a")) << "nothing is thrown";
  setQuickValidateHandler(nullptr);
  setAacWriteEnabledHandler(nullptr);
  EXPECT_FALSE(getAacWriteEnabled());
}

TEST(IString, TextsComeFromTheHostOnceAndAreEmptyWithoutOne) {
  // Counts are compared with this starting value, so holders living elsewhere in the process do
  // not matter.
  size_t before = registeredIStringCount();
  {
    IString none(40128);
    EXPECT_EQ(none.getText(), L"");
    EXPECT_EQ(registeredIStringCount(), before + 1);
    // Number 0 stands for no text: the holder works but is not registered, so the count stays
    // where it was.
    IString unnumbered(0);
    EXPECT_EQ(registeredIStringCount(), before + 1);

    doubles::ScopedTextSource texts({{40128, L"Playlist %ls"}, {7, L"%d %ls"}});
    IString named(40128);
    EXPECT_EQ(named.length(), 12u);
    // This holder had already answered an empty text above, so the new source shows only if the
    // change drops what it had kept.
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

TEST(IString, HostTextsAreFormatsOnlyForTheTextPlacesTheyMayHave) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> arguments;
    const wchar_t* expected;
  };
  // A text is used as a format only when each of its places is %ls or %S and there are no more
  // places than arguments. One other conversion spoils the whole text: "%d %ls" comes back
  // unchanged, not half filled in.
  const Case cases[] = {
      {L"Playlist %ls", {L"Mix"}, L"Playlist Mix"},
      {L"%S!", {L"Mix"}, L"Mix!"},
      {L" (%ls of %ls)", {L"9", L"1,000"}, L" (9 of 1,000)"},
      {L"%ls only", {L"a", L"b"}, L"a only"},  // fewer places than arguments
      {L"100%% %ls", {L"%ls"}, L"100% %ls"},   // an argument is never a format
      {L"plain", {}, L"plain"},
      // Anything else is the text as it stands.
      {L"%ls %ls %ls", {L"a", L"b"}, L"%ls %ls %ls"},
      {L"%ls", {}, L"%ls"},
      {L"%n%ls", {L"a"}, L"%n%ls"},
      {L"%d %ls", {L"a"}, L"%d %ls"},
      {L"%s", {L"a"}, L"%s"},
      {L"%5ls", {L"a"}, L"%5ls"},
      {L"%1$ls", {L"a"}, L"%1$ls"},
      {L"50%", {L"a"}, L"50%"},
      {L"%l", {L"a"}, L"%l"},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring_view> views(c.arguments.begin(), c.arguments.end());
    std::wstring out;
    // The braced lists have a fixed length, so each argument count needs its own call. The last
    // branch passes two; a case with three arguments would need a branch of its own.
    switch (views.size()) {
      case 0:
        out = formatHostText(c.text, {});
        break;
      case 1:
        out = formatHostText(c.text, {views[0]});
        break;
      default:
        out = formatHostText(c.text, {views[0], views[1]});
    }
    EXPECT_EQ(out, c.expected) << std::wstring(c.text);
  }
}

// Threads asking a fresh holder at once all get the one fetched text.
TEST(IString, FirstUseFromManyThreads) {
  doubles::ScopedTextSource texts({{40130, L"Shared"}});
  // Only the first use of a holder can race, so each round makes a new one.
  for (int round = 0; round < 20; ++round) {
    IString holder(40130);
    // The vector has its full size before the threads start and each thread writes only its own
    // element, so no lock is needed; the joins make the writes visible. Equal addresses, not just
    // equal texts, show that one string is shared.
    std::vector<const std::wstring*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
      threads.emplace_back([&holder, &seen, t] { seen[t] = &holder.getText(); });
    for (auto& thread : threads) thread.join();
    for (const std::wstring* text : seen) {
      EXPECT_EQ(text, seen.front());
      EXPECT_EQ(*text, L"Shared");
    }
  }
}

TEST(IString, Dates) {
  wchar_t buffer[256];
  formatDate(buffer, 0, true);
  std::wstring text = buffer;
  // Second 0 is January 1 in UTC, but still December 31 in time zones west of it.
  EXPECT_TRUE(text == L"Jan 01, 1970" || text == L"Dec 31, 1969") << text;
  doubles::ScopedTextSource texts({{3, L"Added %ls"}});
  IString format(3);
  std::wstring out;
  formatDateIString(out, format, 0);
  EXPECT_EQ(out.rfind(L"Added ", 0), 0u);
  // "Added " has 6 characters, and the rest must be as long as the date formatted above.
  EXPECT_EQ(out.size(), 6 + text.size());
}

}  // namespace
}  // namespace Corvanta
