#include <clocale>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

// Text is UTF-8 at the edges and numbers print the same everywhere.
TEST(Locale, TextIsUtf8AndNumbersArePlain) {
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(ctype, nullptr);
  EXPECT_EQ(std::string(ctype), "C.UTF-8");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", 1.5);
  EXPECT_STREQ(buf, "1.50");
}
