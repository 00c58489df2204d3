#pragma once
// Settings of the system: compiled-in defaults, overridden by the file
// settings.ini in the program folder, section [settings], one key per field
// below (the key is the field's name). Texts in the file are GBK.
//
// Numbers are whole decimal numbers within the field's range (skin_number
// 1..33, the others 0 or more); the list is comma-separated; the service base
// address, the user name and the gateway's shared values must have the forms
// described below. A value that breaks its rule is reported in one line on
// stderr and keeps the built-in value (the user name and the gateway's values
// are left empty instead); an empty value counts as missing.
//
// settings() loads the file once, on first use, and is safe from any thread
// afterwards. Tests write their own settings.ini into a sandbox program
// folder and call reload_settings().

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Settings {
    // The maker's web service: "http://", host, path ending with "/". The
    // gateway netdb.asp, the update folder gengxin/ and the feedback page yhfk/
    // lie below it.
    std::string service_base_address = "http://service.pictrawl.example/";
    // The user's name on the service, under which offline-download requests
    // are filed and listed. Not empty, and without "'", "%", "_", "[", "]",
    // "\", "|", "*" or a control byte (as characters; a trail byte of a
    // double-byte character does not count). A value in the file that breaks
    // this rule is reported and leaves the name empty: the offline-download
    // window then lists nothing and files nothing.
    std::string service_user_name = "guest";
    // The host the updater resolves to test the network.
    std::string network_test_host = "www.example.com";
    // Executable names in the program folder that the updater ends before it
    // replaces files (comma-separated in the file). Never the updater itself:
    // it skips its own process in any case.
    std::vector<std::string> terminated_program_names = {"Pictrawl"};
    // The built-in version text of the main program.
    std::string version_text = "1.0.1022";
    // The built-in skin number (1..33).
    int skin_number = 13;
    // Program files in the program folder.
    std::string main_program_name = "Pictrawl";
    std::string updater_program_name = "update";
    // The program that opens folders, files and web addresses.
    std::string shell_opener = "xdg-open";

    // HTTP time-outs.
    long connect_timeout_ms = 15000;
    // A transfer slower than low_speed_bytes per second for low_speed_time_s
    // seconds is abandoned.
    long low_speed_time_s = 30;
    long low_speed_bytes = 1;
    // Time limit of the start-up version check, whole request.
    long version_check_timeout_ms = 5000;

    // Size caps: a body past its cap is a failed read.
    std::size_t page_size_cap = 32u << 20;      // pages and other bodies
    std::size_t picture_size_cap = 256u << 20;  // pictures
    std::size_t header_size_cap = 64u << 10;    // response header block
    // Links longer than this many bytes are dropped by the crawl.
    std::size_t max_link_length = 2048;
    // Whole-request time limit of every HTTP request, redirects and body
    // included (0: none).
    long transfer_time_limit_s = 600;
    // Pictures a download fetches at the same time, each on a connection of
    // its own (1..64).
    int download_connections = 4;

    // What the offline-download client shares with the service gateway: the
    // 11 distinct ASCII letters of the statement scramble, "," separated,
    // and the reference order of the 16 hexadecimal digits (each of 0-9 and
    // A-F once, upper case). A value in the file that breaks its rule is
    // reported and leaves the field empty: every gateway request then fails
    // without anything being sent.
    std::string gateway_letter_list = "g,s,n,x,b,j,q,w,d,v,k";
    std::string gateway_hex_reference_order = "3A8F05C1E9B7264D";

    // The updater's trust anchor: hex of the raw 32-byte Ed25519 public key
    // whose private half signs the update list. Empty or malformed: the
    // updater installs nothing.
    std::string update_signing_public_key;
    // Largest unpacked update list (up.dat) the updater accepts, in bytes.
    std::size_t update_list_size_cap = 4u << 20;
    // How long the updater's network test waits for the name service.
    long network_test_timeout_ms = 5000;
    // How long a program asked to end (SIGTERM) has before it is killed.
    long program_end_grace_ms = 3000;
};

// Every field of Settings, by name: the loader reads one key per entry. A
// new field needs its entry here too (the build checks that none is missing).
// Field types the loader reads: std::string, int, long, std::size_t and
// std::vector<std::string>.
#define PICTRAWL_SETTINGS_FIELDS(X) \
    X(service_base_address)         \
    X(service_user_name)            \
    X(network_test_host)            \
    X(terminated_program_names)     \
    X(version_text)                 \
    X(skin_number)                  \
    X(main_program_name)            \
    X(updater_program_name)         \
    X(shell_opener)                 \
    X(connect_timeout_ms)           \
    X(low_speed_time_s)             \
    X(low_speed_bytes)              \
    X(version_check_timeout_ms)     \
    X(page_size_cap)                \
    X(picture_size_cap)             \
    X(header_size_cap)              \
    X(max_link_length)              \
    X(transfer_time_limit_s)        \
    X(download_connections)         \
    X(gateway_letter_list)          \
    X(gateway_hex_reference_order)  \
    X(update_signing_public_key)    \
    X(update_list_size_cap)         \
    X(network_test_timeout_ms)      \
    X(program_end_grace_ms)

const Settings& settings();
// The settings a program in `folder` (a system path) runs with: the
// defaults, overridden by that folder's settings.ini; for a tool that looks
// at a program folder other than its own. Bad values are reported as above.
Settings settings_of_folder(std::string_view folder);
// Loads defaults + settings.ini of the current program folder again.
void reload_settings();

}  // namespace platform
