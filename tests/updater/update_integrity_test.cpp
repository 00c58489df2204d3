/*
 * Tests the integrity helpers of the updater: turning 64 hex digits of key text into key bytes,
 * checking a list's signature under that key, and SHA-256 digests of bytes and of files read piece
 * by piece. Each signature case signs its own list with updater_test::KeyPair, then varies the
 * key, the bytes or the signature.
 */
#include "updater/update_integrity.h"

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"
#include "tests/updater/update_test_support.h"

namespace updater {
namespace {

TEST(UpdateIntegrityTest, PublicKeyTextMustBe64HexDigits) {
    const std::string good(64, 'a');
    struct Case {
        std::string text;
        bool valid;
    };
    // Blanks around the digits and either letter case are accepted; 62 or 66 digits, a non-hex
    // 'g', a blank inside, or a 0x prefix are not.
    const Case cases[] = {
        {good, true},
        {std::string(64, 'F'), true},
        {"  " + good + " ", true},
        {"", false},
        {std::string(62, 'a'), false},
        {std::string(66, 'a'), false},
        {std::string(63, 'a') + "g", false},
        {std::string(32, 'a') + " " + std::string(31, 'a'), false},
        {"0x" + std::string(62, 'a'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_public_key(c.text).has_value(), c.valid) << "[" << c.text << "]";
    // Digits pair into bytes in text order: "00ff10..." makes byte 1 equal 0xFF.
    EXPECT_EQ((*parse_public_key("00ff10" + std::string(58, '0')))[1], 0xFF);
}

TEST(UpdateIntegrityTest, SignatureVerifiesOnlyTheSignedBytesUnderTheirKey) {
    const updater_test::KeyPair key;
    const updater_test::KeyPair other;
    const std::string list = "[a]\r\n文件名=a\r\n";
    const std::string signature = key.sign(list);
    EXPECT_TRUE(verify_list_signature(key.public_hex(), list, signature));

    std::string tampered = list;
    tampered[1] = 'b';
    EXPECT_FALSE(verify_list_signature(key.public_hex(), tampered, signature));
    // A trailing CRLF also fails, so the signature covers the exact bytes, not a prefix of them.
    EXPECT_FALSE(verify_list_signature(key.public_hex(), list + "\r\n", signature));
    EXPECT_FALSE(verify_list_signature(other.public_hex(), list, signature));
    // Fail closed: no key, a malformed key, a cut or empty signature.
    EXPECT_FALSE(verify_list_signature("", list, signature));
    // substr(2) leaves 62 digits, which is malformed key text.
    EXPECT_FALSE(verify_list_signature(key.public_hex().substr(2), list, signature));
    EXPECT_FALSE(verify_list_signature(key.public_hex(), list, signature.substr(1)));
    EXPECT_FALSE(verify_list_signature(key.public_hex(), list, ""));
    EXPECT_FALSE(verify_list_signature(std::string(64, '0'), list, std::string(64, '\0')));
}

TEST(UpdateIntegrityTest, Sha256OfBytesAndFiles) {
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    test_support::Sandbox sandbox;
    // Larger than one read piece, so the pieces are joined right.
    std::string content(3u << 20, 'x');
    // A NUL inside the content shows the file is hashed as bytes, not cut at the first zero.
    content[12345] = '\0';
    test_support::write_whole_file(sandbox.file("big.bin"), content);
    int pieces = 0;
    const auto digest = sha256_file_hex(sandbox.path() + "/big.bin", [&pieces] { ++pieces; });
    ASSERT_TRUE(digest.ok()) << digest.status().message();
    EXPECT_EQ(*digest, sha256_hex(content));
    // The callback runs once per piece read, so 3 MiB of content must take at least three reads.
    EXPECT_GE(pieces, 3);
    EXPECT_FALSE(sha256_file_hex(sandbox.path() + "/missing").ok());

    EXPECT_TRUE(is_digest_text(sha256_hex("abc")));
    // Digest text must be lower case, though key text also takes upper-case digits.
    EXPECT_FALSE(is_digest_text(std::string(64, 'A')));
    EXPECT_FALSE(is_digest_text(std::string(63, 'a')));
}

}  // namespace
}  // namespace updater
