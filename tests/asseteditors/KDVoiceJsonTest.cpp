/*
 * Pins down the JSON text in which a voice's levels are cached, written by serialize() and read by
 * parse(). The smallest and largest level are not in the text, so parse() works them out from the
 * samples. Reading is lenient about how values are typed but strict about structure, and a refused
 * text leaves the target as it was.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "asseteditors/KDVoiceJson.h"

TEST(KDVoiceJson, WritesCompactlyInKeyOrderAndReadsItBack) {
    KDVoiceJson cache;
    // These values are exact in binary floating point, so both the text and the samples read back
    // can be compared for equality.
    cache.samples = {0.0f, 12.0f, 1234.5f, 0.25f};
    cache.decoded = true;
    cache.resource = "sounds/cat.m4a";
    const std::string text = cache.serialize();
    EXPECT_EQ(text, R"({"decoded":1,"resource":"sounds/cat.m4a","samples":[0,12,1234.5,0.25]})");

    KDVoiceJson read;
    ASSERT_TRUE(KDVoiceJson::parse(text, read));
    EXPECT_TRUE(read.decoded);
    EXPECT_EQ(read.resource, "sounds/cat.m4a");
    EXPECT_EQ(read.samples, cache.samples);
    EXPECT_FLOAT_EQ(read.smallest, 0.0f);
    EXPECT_FLOAT_EQ(read.largest, 1234.5f);
}

TEST(KDVoiceJson, LeavesOutWhatIsNotSetAndWritesNonFiniteLevelsAsZero) {
    KDVoiceJson cache;
    EXPECT_EQ(cache.serialize(), R"({"samples":[]})");
    // JSON has no notation for NaN or infinity, so writing them unchanged would produce text that
    // cannot be read back.
    cache.samples = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0f};
    EXPECT_EQ(cache.serialize(), R"({"samples":[0,0,3]})");
}

TEST(KDVoiceJson, ReadsTextsAndNumbersAlikeAndTrustsOnlyDecodedCaches) {
    struct Case {
        const char* text;
        bool decoded;
        size_t count;
    };
    // parse() succeeds for undecoded caches too, so a caller has to look at `decoded` itself.
    for (const Case& c : {Case{R"({"decoded":1,"samples":[1,2]})", true, 2},
                          Case{R"({"decoded":"1","samples":["1.5","2"]})", true, 2},
                          Case{R"({"decoded":"0","samples":[1]})", false, 1},
                          Case{R"({"decoded":0,"samples":[1]})", false, 1},
                          Case{R"({"samples":[1,2,3]})", false, 3},
                          Case{R"({"decoded":true,"samples":[]})", true, 0}}) {
        SCOPED_TRACE(c.text);
        KDVoiceJson read;
        ASSERT_TRUE(KDVoiceJson::parse(c.text, read));
        EXPECT_EQ(read.decoded, c.decoded);
        EXPECT_EQ(read.samples.size(), c.count);
    }
    KDVoiceJson empty;
    ASSERT_TRUE(KDVoiceJson::parse(R"({"decoded":1,"samples":[]})", empty));
    // With no samples the range stays inverted, smallest above largest, so a first sample would
    // replace both.
    EXPECT_EQ(empty.smallest, FLT_MAX);
    EXPECT_EQ(empty.largest, -FLT_MAX);
}

TEST(KDVoiceJson, RefusesDamagedCaches) {
    for (const char* text : {"", "not json", "[1,2]", "\"samples\"", "{}", R"({"samples":{"a":1}})",
                             R"({"samples":"1,2"})", R"({"decoded":1,"samples":[1,{"a":2}]})",
                             R"({"decoded":1,"samples":[1,[2]]})", R"({"decoded":1,"samples":[1,2)"}) {
        SCOPED_TRACE(text);
        KDVoiceJson read;
        // A marker value: a parse that cleared or filled the samples before failing would change
        // the count of 1.
        read.samples = {7.0f};
        EXPECT_FALSE(KDVoiceJson::parse(text, read));
        EXPECT_EQ(read.samples.size(), 1u);   // untouched
    }
}
