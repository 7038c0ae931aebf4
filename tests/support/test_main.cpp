#include <clocale>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_app.h"

// The suite also runs under a decimal-comma locale: take the process locale from the
// environment, as the program does, so any number that leaks through it shows up.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleMock(&argc, argv);
  quorv::test::BeforeTests(argc, argv);
  return RUN_ALL_TESTS();
}
