/*
 * Tests settings(), which returns a reference to the settings loaded from the sandbox's settings
 * file, with built-in defaults when there is no file. Each Sandbox starts its own settings state,
 * and write_settings() changes what the next settings() call returns. Any warning about a bad line
 * is expected while write_settings() runs. Fields with their own format are left empty rather than
 * defaulted when rejected. References handed out earlier must survive later reloads while other
 * threads read.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using namespace platform::literals;
using test_support::Sandbox;

// With no settings file, a default-constructed Settings is the reference for most fields, while
// version_text and skin_number are checked against fixed values.
TEST(Settings, DefaultsWithoutAFile) {
    Sandbox box;
    const Settings defaults;
    const Settings& s = settings();
    EXPECT_EQ(s.service_base_address, defaults.service_base_address);
    EXPECT_EQ(s.terminated_program_names, defaults.terminated_program_names);
    EXPECT_EQ(s.version_text, "1.0.1022");
    EXPECT_EQ(s.skin_number, 13);
    EXPECT_EQ(s.page_size_cap, defaults.page_size_cap);
}

// Shows the accepted forms: blanks around "=" and around list items are trimmed, empty list items
// are dropped, "+7" parses as 7, the UTF-8 user name is kept as GBK, and an unknown key changes
// nothing else.
TEST(Settings, FileOverridesEveryKindOfField) {
    Sandbox box;
    box.write_settings({
        "service_base_address = http://127.0.0.1:8080/svc/",
        "service_user_name=用户",
        "terminated_program_names= Pictrawl , update,, other ",
        "skin_number=+7",
        "connect_timeout_ms=250",
        "page_size_cap=1024",
        "unknown_key=ignored",
    });
    const Settings& s = settings();
    EXPECT_EQ(s.service_base_address, "http://127.0.0.1:8080/svc/");
    EXPECT_EQ(s.service_user_name, "用户"_gbk);
    EXPECT_EQ(s.terminated_program_names,
              (std::vector<std::string>{"Pictrawl", "update", "other"}));
    EXPECT_EQ(s.skin_number, 7);
    EXPECT_EQ(s.connect_timeout_ms, 250);
    EXPECT_EQ(s.page_size_cap, 1024u);
    EXPECT_EQ(s.version_text, "1.0.1022");  // untouched fields keep their default
}

TEST(Settings, MalformedValuesKeepTheDefaultAndSayWhy) {
    struct Case {
        const char* line;
        const char* key;
    };
    // Each value is rejected for one reason: trailing text, out of range, negative, too large for
    // the field, fractional, a scheme other than http, no trailing "/", an empty host, a blank in
    // the host, or a list with no items left.
    const Case cases[] = {
        {"skin_number=12abc", "skin_number"},
        {"skin_number=0", "skin_number"},  // outside 1..33
        {"skin_number=34", "skin_number"},
        {"connect_timeout_ms=-5", "connect_timeout_ms"},
        {"connect_timeout_ms=99999999999999999999999", "connect_timeout_ms"},
        {"page_size_cap=-1", "page_size_cap"},
        {"page_size_cap=1.5", "page_size_cap"},
        {"service_base_address=ftp://host/", "service_base_address"},
        {"service_base_address=http://host/no-slash", "service_base_address"},
        {"service_base_address=http:///path/", "service_base_address"},
        {"service_base_address=http://a b/", "service_base_address"},
        {"terminated_program_names= , ,", "terminated_program_names"},
    };
    const Settings defaults;
    for (const Case& c : cases) {
        // A fresh Sandbox per case keeps one bad line from affecting the next case's settings.
        Sandbox box;
        testing::internal::CaptureStderr();
        box.write_settings({c.line});
        const std::string said = testing::internal::GetCapturedStderr();
        const Settings& s = settings();
        EXPECT_EQ(s.skin_number, defaults.skin_number) << c.line;
        EXPECT_EQ(s.connect_timeout_ms, defaults.connect_timeout_ms) << c.line;
        EXPECT_EQ(s.page_size_cap, defaults.page_size_cap) << c.line;
        EXPECT_EQ(s.service_base_address, defaults.service_base_address) << c.line;
        EXPECT_EQ(s.terminated_program_names, defaults.terminated_program_names) << c.line;
        // The warning must name the offending key and be exactly one line: one message per
        // rejected value, none for the untouched fields.
        EXPECT_NE(said.find(c.key), std::string::npos) << c.line << " -> " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.line << " -> " << said;
    }
}

TEST(Settings, BadGatewayValuesAndUserNamesAreLeftEmpty) {
    // These must not fall back to a built-in value: requests would then be
    // filed under another name, or sent in a form the service cannot read.
    struct Case {
        std::string line;
        bool accepted;
    };
    const Case cases[] = {
        {"service_user_name=张三", true},
        {"service_user_name=a b", true},
        {"service_user_name=乗乚", true},  // trail bytes "\" and "]" are parts of characters
        {"service_user_name=o'brien", false},
        {"service_user_name=50%", false},
        {"service_user_name=a_b", false},
        {"service_user_name=[a]", false},
        {"service_user_name=a\\b", false},
        {"service_user_name=a|b", false},
        {"service_user_name=a*", false},
        {"service_user_name=a\tb", false},
        {"gateway_letter_list=a,b,c,d,e,f,g,h,i,j,k", true},
        {"gateway_letter_list=a,b,c,d,e,f,g,h,i,j", false},
        {"gateway_letter_list=a,b,c,d,e,f,g,h,i,j,a", false},
        {"gateway_letter_list=a,b,c,d,e,f,g,h,i,j,1", false},
        {"gateway_letter_list=a, b,c,d,e,f,g,h,i,j,k", false},
        {"gateway_hex_reference_order=FEDCBA9876543210", true},
        {"gateway_hex_reference_order=FEDCBA987654321", false},
        {"gateway_hex_reference_order=FEDCBA987654321F", false},
        {"gateway_hex_reference_order=fedcba9876543210", false},
    };
    // The accepted forms follow from the cases: a gateway letter list has exactly eleven distinct
    // lowercase letters with no blanks, and the hex order has exactly sixteen distinct uppercase
    // hex digits.
    for (const Case& c : cases) {
        Sandbox box;
        testing::internal::CaptureStderr();
        box.write_settings({c.line});
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string key = c.line.substr(0, c.line.find('='));
        const std::string value = c.line.substr(c.line.find('=') + 1);
        const Settings& s = settings();
        const std::string& field = key == "service_user_name"     ? s.service_user_name
                                   : key == "gateway_letter_list" ? s.gateway_letter_list
                                                                  : s.gateway_hex_reference_order;
        // An accepted value is stored as the GBK form of the UTF-8 text in the file; a rejected
        // one leaves the field empty instead of a default, and stderr stays silent exactly when
        // the value is accepted.
        EXPECT_EQ(field, c.accepted ? utf8_to_gbk(value).value() : "") << c.line;
        EXPECT_EQ(said.empty(), c.accepted) << c.line << " -> " << said;
    }
}

// Three readers call settings() in a loop while the file is rewritten twenty times. The writes
// alternate 6, 5, ... and the last one writes 5, so readers may only ever see 5 or 6.
TEST(Settings, ReferencesStayValidAcrossReloadsWhileOtherThreadsRead) {
    Sandbox box;
    box.write_settings({"skin_number=5"});
    const Settings& before = settings();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const int skin = settings().skin_number;
                EXPECT_TRUE(skin == 5 || skin == 6) << skin;
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        box.write_settings({i % 2 ? "skin_number=5" : "skin_number=6"});
    }
    stop = true;
    for (auto& r : readers)
        r.join();
    // "before" was taken from the first load, so it still reading 5 shows that an earlier Settings
    // object is not freed while a reference to it is held.
    EXPECT_EQ(before.skin_number, 5);  // the old object is still alive
}

}  // namespace
}  // namespace platform
