#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <random>
#include <thread>

#include "platform/event_pump.h"
#include "textcodec/md5_hasher.h"
#include "textcodec/text_converter.h"

namespace textcodec {
namespace {

using platform::Bytes;
using namespace platform::literals;

TEST(ByteLists, FormatBothForms) {
    const TextConverter tc;
    EXPECT_EQ(tc.format_bytes({}, true), "{}");
    EXPECT_EQ(tc.format_bytes({}, false), "");
    EXPECT_EQ(tc.format_bytes({72, 105}, true), "{72,105}");
    EXPECT_EQ(tc.format_bytes({10, 255}, false), "0AFF");
    EXPECT_EQ(tc.format_bytes({0, 15, 16}, false), "000F10");
    // Every byte is written, also past the first third of the array.
    EXPECT_EQ(tc.format_decimal_codes({72, 105}, true), "{72}{105}");
    EXPECT_EQ(tc.format_decimal_codes({72, 105, 0, 255}, false), "721050255");
    EXPECT_EQ(tc.format_decimal_codes({}, true), "");
}

TEST(ByteLists, Parse) {
    const TextConverter tc;
    struct Case {
        std::string_view text;
        bool brace;
        Bytes expected;
    };
    const Case cases[] = {
        {"{72,105}", true, {72, 105}},
        {"{}", true, {}},
        {"{1,,2,}", true, {1, 0, 2}},
        {"[7]", true, {7}},  // the outer characters are dropped whatever they are
        {"{ 72, 105 }", true, {72, 105}},
        {"{255}", true, {255}},
        // Refused: outside 0..255, no number, too short to hold the braces.
        {"{256}", true, {}},
        {"{1,-1}", true, {}},
        {"{1,x}", true, {}},
        {"{99999999999999999999}", true, {}},
        {"{", true, {}},
        {"", true, {}},
        {"0AFF", false, {10, 255}},
        {"aff", false, {10, 255}},
        {"ABC", false, {10, 188}},
        {"A", false, {10}},
        {"", false, {}},
        {"0G", false, {}},
        {"12 4", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tc.parse_bytes(c.text, c.brace), c.expected)
            << '"' << c.text << "\" brace " << c.brace;
    }
}

TEST(ByteLists, FormatAndParseRoundTrip) {
    const TextConverter tc;
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(tc.parse_bytes(tc.format_bytes(all, true), true), all);
    EXPECT_EQ(tc.parse_bytes(tc.format_bytes(all, false), false), all);
}

TEST(ReverseText, ReversesBytes) {
    const TextConverter tc;
    EXPECT_EQ(tc.reverse_text("abc"), "cba");
    EXPECT_EQ(tc.reverse_text(""), "");
    EXPECT_EQ(tc.reverse_text("\xB0\xA1"), "\xA1\xB0");  // a double-byte character is split
}

TEST(Md5Text, ForwardsToTheProgramWideHasher) {
    const TextConverter tc;
    EXPECT_EQ(tc.get_md5_hex(platform::bytes_from_text("abc")), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(tc.get_md5_hex({}), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Base64, Rfc4648Vectors) {
    const TextConverter tc;
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(tc.encode_base64(platform::bytes_from_text(plain)), encoded) << plain;
        EXPECT_EQ(tc.decode_base64(encoded), platform::bytes_from_text(plain)) << encoded;
    }
}

TEST(Base64, DecodesTextsOutsideTheStandardForm) {
    const TextConverter tc;
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},        // line breaks between groups
        {" Zm9v YmFy ", "foobar"},         // blanks
        {"Zm\t9v\nYm\rFy\f\v", "foobar"},  // white space of any kind, also inside groups
        {"Zm9vYg", "foob"},                // missing fill
        {"Zm9vYmE", "fooba"},
        {"Zm9vY", "foo"},      // one character alone gives no byte
        {"Zg==Zm9v", "f"},     // "=" ends the data
        {"Zm9v*YmFy", "foo"},  // so does a byte outside the alphabet
        {"Zm-v", "f"},         // also inside a group
        {"====", ""},          // the cut never reaches into an earlier group
        {"Zm9v====", "foo"},
        {"Z", ""},
        {"\r\n", ""},
        {"Zm9\x80vYmFy", "fo"},
    };
    for (const auto& [encoded, plain] : cases) {
        EXPECT_EQ(tc.decode_base64(encoded), platform::bytes_from_text(plain))
            << '"' << encoded << '"';
    }
}

std::string openssl_encode(const Bytes& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Bytes openssl_decode(std::string_view text) {
    Bytes out(text.size() / 4 * 3 + 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    EXPECT_GE(n, 0) << text;
    out.resize(static_cast<std::size_t>(n));
    // EVP_DecodeBlock keeps the bytes of the fill characters.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        out.pop_back();
    return out;
}

TEST(Base64, RandomInputsMatchOpenSsl) {
    const TextConverter tc;
    std::mt19937 random(4648);
    for (int round = 0; round < 500; ++round) {
        Bytes data(random() % 2000);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        const std::string encoded = tc.encode_base64(data);
        ASSERT_EQ(encoded, openssl_encode(data)) << "length " << data.size();
        ASSERT_EQ(tc.decode_base64(encoded), openssl_decode(encoded)) << encoded;
        ASSERT_EQ(tc.decode_base64(encoded), data) << encoded;

        // Broken into lines of 76 characters: the same bytes.
        std::string lines;
        for (std::size_t i = 0; i < encoded.size(); i += 76)
            lines += encoded.substr(i, 76) + "\r\n";
        ASSERT_EQ(tc.decode_base64(lines), data) << lines;
    }
}

// The window layer's pump stands in as a counter; it must run now and then
// during a long decode on the window thread, never per group, and never on
// another thread.
std::atomic<int> g_pump_calls{0};
void count_pump_call() {
    ++g_pump_calls;
}

TEST(Base64, LongDecodeOnTheWindowThreadLetsEventsRun) {
    const TextConverter tc;
    Bytes data(3 << 20);  // 4 MiB of text, about a million groups
    std::mt19937 random(7);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    std::string encoded = tc.encode_base64(data);

    platform::install_event_pump(&count_pump_call, std::this_thread::get_id());
    g_pump_calls = 0;
    EXPECT_EQ(tc.decode_base64(encoded), data);
    const int calls = g_pump_calls.load();
    EXPECT_GE(calls, 4);
    EXPECT_LE(calls, 1 << 12);  // not after every group

    // The same with white space between every group (the careful path).
    std::string spaced;
    for (std::size_t i = 0; i < encoded.size(); i += 4)
        spaced += encoded.substr(i, 4) + ' ';
    g_pump_calls = 0;
    EXPECT_EQ(tc.decode_base64(spaced), data);
    EXPECT_EQ(g_pump_calls.load(), calls);

    g_pump_calls = 0;
    EXPECT_EQ(tc.decode_base64("Zm9vYmFy"), platform::bytes_from_text("foobar"));
    EXPECT_EQ(g_pump_calls.load(), 0);  // short texts never pump

    std::thread worker([&] { EXPECT_EQ(tc.decode_base64(encoded), data); });
    worker.join();
    EXPECT_EQ(g_pump_calls.load(), 0);
    platform::install_event_pump(nullptr, std::thread::id());
}

TEST(TextConverterObject, ProgramWideInstanceAndCopy) {
    create_text_converter();
    create_md5_hasher();
    const TextConverter& instance = text_converter();
    const std::unique_ptr<TextConverter> copy = instance.copy_text_converter();
    ASSERT_NE(copy.get(), &instance);
    EXPECT_EQ(copy->encode_base64(platform::bytes_from_text("foo")),
              instance.encode_base64(platform::bytes_from_text("foo")));
    EXPECT_EQ(instance.get_md5_hex(platform::bytes_from_text("a")),
              "0CC175B9C0F1B6A831C399E269772661");
    destroy_text_converter();
    destroy_md5_hasher();
    EXPECT_EQ(text_converter().encode_base64(platform::bytes_from_text("foo")), "Zm9v");
}

}  // namespace
}  // namespace textcodec
