#include "platform/PlatformFunctions.h"

#include <gtest/gtest.h>

TEST(PlatformFunctions, Sha256HexOfKnownTexts) {
    EXPECT_EQ(PlatformFunctions::sha256Hex("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(PlatformFunctions::sha256Hex("", 0),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
