#include "host/ParsedModelCache.h"

#include <gtest/gtest.h>

#include <string>

using rezazu::ParsedModelCache;

TEST(ParsedModelCache, SharesADocumentWhileItIsHeldAndNeverConfusesTexts)
{
    std::string text = R"({"sample_rate": 48000, "name": "first "})";
    const auto parses = ParsedModelCache::parseCount();

    auto a = ParsedModelCache::get(text.data(), text.size());
    auto b = ParsedModelCache::get(text.data(), text.size());
    EXPECT_EQ(a, b) << "the same text is parsed once while held";
    EXPECT_EQ(ParsedModelCache::parseCount(), parses + 1);

    // Same address and size, other bytes (a reused buffer): parsed afresh.
    text.replace(text.find("first "), 6, "second");
    auto c = ParsedModelCache::get(text.data(), text.size());
    EXPECT_NE(a, c);
    EXPECT_EQ((*c)["name"], "second");
    EXPECT_EQ((*a)["name"], "first ");

    // Once nobody holds a document, it is gone and costs nothing.
    a.reset();
    b.reset();
    c.reset();
    const auto before = ParsedModelCache::parseCount();
    auto d = ParsedModelCache::get(text.data(), text.size());
    EXPECT_EQ(ParsedModelCache::parseCount(), before + 1);

    // Malformed text throws the parser's error and caches nothing.
    const std::string broken = "{\"sample_rate\": ";
    EXPECT_ANY_THROW(ParsedModelCache::get(broken.data(), broken.size()));
    EXPECT_ANY_THROW(ParsedModelCache::get(broken.data(), broken.size()));
}
