// The address routines on arbitrary addresses. Beyond running clean under
// the sanitizers: a base ends with "/", a host holds no "/", a classification
// is one of the known kinds, and a place that map_url_to_task_place gives
// stays below the task folder as the file layer will see it: every name is
// a real name (not empty, ".", ".." or holding a separator character) and
// so is its native form.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "downloader/address_routines.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// A name the file layer takes as one component below its folder.
bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = platform::gbk_char_length(name, i);
        if (length == 1 && (name[i] == '/' || name[i] == '\\'))
            return false;
        i += length;
    }
    const std::string native = platform::native_name(name);
    return native != "." && native != ".." && native.find('/') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::string start_host =
        data.ConsumeBool() ? std::string("site1") : data.ConsumeRandomLengthString(24);
    const std::string address = data.ConsumeRemainingBytesAsString();

    const std::string host = downloader::get_url_host(address);
    FUZZ_CHECK(host.find('/') == std::string::npos, "address " + fuzz::show(address));
    const std::string base = downloader::get_url_base(address);
    FUZZ_CHECK(!base.empty() && base.back() == '/', "address " + fuzz::show(address));
    const std::string extension = downloader::get_url_extension(address);
    FUZZ_CHECK(extension.size() < address.size() || extension.empty(),
               "address " + fuzz::show(address) + " extension " + fuzz::show(extension));
    const auto kind = static_cast<int>(downloader::classify_link(address));
    FUZZ_CHECK(kind >= 0 && kind <= 5, "address " + fuzz::show(address));

    const auto place = downloader::map_url_to_task_place(address, start_host);
    if (!place)
        return 0;
    const std::string details = "address " + fuzz::show(address) + "\nhost " +
                                fuzz::show(start_host) + "\nfile " + fuzz::show(place->file);
    FUZZ_CHECK(is_plain_name(place->file), details);
    for (const std::string& folder : place->folders)
        FUZZ_CHECK(is_plain_name(folder), details + "\nfolder " + fuzz::show(folder));
    return 0;
}
