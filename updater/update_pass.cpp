/*
 * Unpacks and checks what an update pass downloaded before anything is installed.
 * unpack_server_list unpacks the list archive and verifies the list's signature, and only then
 * hands back the list bytes. read_listed_file reads one file's section from the parsed list and
 * turns its size text into a number with listed_size_number. unpack_and_check_file then unpacks
 * that file under its listed size and compares the size and digest measured during unpacking.
 * Every failure is reported as unpack or check, and files that fail are removed from the working
 * folder.
 */
#include "updater/update_pass.h"

#include <cctype>
#include <cstdio>
#include <limits>

#include "platform/file_steps.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "updater/update_integrity.h"

namespace updater {
namespace {

using namespace platform::literals;

// Logs one line in the form "what: message" for a failed status.
void report(std::string_view what, const platform::Status& status) {
    // "%.*s" with an explicit length is needed because a string_view need not end in a NUL.
    platform::log_line("%.*s: %s", static_cast<int>(what.size()), what.data(),
                       status.message().c_str());
}

}  // namespace

PassProblem unpack_server_list(std::string_view archive, std::string_view work_folder,
                               std::string_view public_key_hex, std::size_t list_cap,
                               std::string& verified_list, const std::function<void()>& between) {
    // Cleared first, so every early return leaves it empty.
    verified_list.clear();
    // Each entry gets its own cap: up.dat gets list_cap and the signature gets kSignatureSize.
    auto files = unpack_expected_entries(
        archive, work_folder, {{"up.dat", list_cap}, {std::string(kSignatureName), kSignatureSize}},
        between);
    if (!files) {
        report("the update list archive", files.status());
        return PassProblem::unpack;
    }
    // Index 0 is taken as up.dat and index 1 as the signature, the same order in which the entries
    // were requested above.
    const std::string& list_path = (*files)[0].path;
    const std::string& signature_path = (*files)[1].path;
    // The files are read again with the same caps, through their GBK forms of the paths.
    const auto list = platform::read_file(platform::utf8_to_gbk_lossy(list_path), list_cap);
    const auto signature =
        platform::read_file(platform::utf8_to_gbk_lossy(signature_path), kSignatureSize);
    // Short-circuits, so the signature is checked only when both reads succeeded.
    const bool verified =
        list && signature &&
        verify_list_signature(
            public_key_hex,
            std::string_view(reinterpret_cast<const char*>(list->data()), list->size()),
            std::string_view(reinterpret_cast<const char*>(signature->data()), signature->size()));
    if (!verified) {
        platform::log_line(
            "the update list is not signed by the key of the setting "
            "update_signing_public_key");
        (void)platform::remove_path(list_path);
        (void)platform::remove_path(signature_path);
        return PassProblem::check;
    }
    // list is known to be present here, because verified needs it.
    verified_list.assign(list->begin(), list->end());
    return PassProblem::none;
}

ListedFile read_listed_file(const platform::ProfileSnapshot& server_list, std::string_view name) {
    ListedFile file;
    file.name = std::string(name);
    // Each value is the key of that name in the section called `name`.
    file.listed_path = platform::read_profile_string(server_list, name, "文件路径"_gbk);
    file.date = platform::read_profile_string(server_list, name, "文件日期"_gbk);
    file.size_text = platform::read_profile_string(server_list, name, "文件尺寸"_gbk);
    file.size = listed_size_number(file.size_text);
    file.digest = platform::read_profile_string(server_list, name, "文件校验"_gbk);
    return file;
}

std::int64_t listed_size_number(std::string_view text) {
    std::size_t i = 0;
    // Skips spaces and the characters '\t' through '\r'.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Clamps instead of overflowing. With value 922337203685477580, the digit 7 gives exactly
        // the maximum and the digit 8 gives the maximum through the clamp.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    // Traces: "  -5" gives -5, "12kb" gives 12, and "x" gives 0.
    return negative ? -value : value;
}

PassProblem unpack_and_check_file(std::string_view archive, std::string_view work_folder,
                                  const ListedFile& listed, UnpackedFile& unpacked,
                                  const std::function<void()>& between) {
    // A negative size is refused here, so the casts to unsigned below never wrap.
    if (listed.size < 0 || !is_digest_text(listed.digest)) {
        platform::log_line("the list gives no size or digest for %s",
                           platform::gbk_to_utf8(listed.name).c_str());
        return PassProblem::check;
    }
    auto files = unpack_expected_entries(
        archive, work_folder, {{listed.name, static_cast<std::uint64_t>(listed.size)}}, between);
    if (!files) {
        report("a file archive", files.status());
        // A file larger than its listed size is a check failure, not damage.
        return files.status().code() == platform::Errc::too_large ? PassProblem::check
                                                                  : PassProblem::unpack;
    }
    unpacked = (*files)[0];
    // The digest was taken as the file was unpacked.
    if (unpacked.size != static_cast<std::uint64_t>(listed.size) ||
        unpacked.sha256 != listed.digest) {
        platform::log_line("%s does not match its size or digest in the list",
                           unpacked.path.c_str());
        (void)platform::remove_path(unpacked.path);
        return PassProblem::check;
    }
    return PassProblem::none;
}

}  // namespace updater
