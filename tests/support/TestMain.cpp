#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Same locale as the program: UTF-8 text, "C" numbers.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
