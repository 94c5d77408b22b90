#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

std::string digestOf(const std::string& text, std::size_t piece) {
    Sha256 sha;
    for (std::size_t at = 0; at < text.size(); at += piece) sha.add(text.data() + at, std::min(piece, text.size() - at));
    return sha.hex();
}

// The published test vectors, fed whole and in pieces that cross the 64-byte blocks unevenly.
TEST(Sha256, MatchesThePublishedVectorsHoweverTheInputIsCut) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1000}}) {
            SCOPED_TRACE(c.input.substr(0, 20) + " in pieces of " + std::to_string(piece));
            if (c.input.size() > 100000 && piece == 1) continue;
            EXPECT_EQ(digestOf(c.input, piece), c.digest);
        }
    }
}

} // namespace
} // namespace korvane
