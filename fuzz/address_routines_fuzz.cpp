// The address routines on arbitrary addresses. Beyond running clean under
// the sanitizers: a base ends with "/", a host holds no "/", a classification
// is one of the known kinds, and a local path that is_inside_task_folder
// accepts stays below the task folder as the file layer will see it (GBK
// read as characters, "\" and "/" both separators): no empty, "." or ".."
// component after the folder.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "downloader/address_routines.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// The components of `path` after `folder`, split where the file layer
// splits: at "\" or "/" standing as characters of their own.
std::vector<std::string> components_after(std::string_view path, std::size_t folder_size) {
    std::vector<std::string> parts(1);
    bool first = true;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = platform::gbk_char_length(path, i);
        if (i >= folder_size) {
            const bool separator = length == 1 && (path[i] == '\\' || path[i] == '/');
            if (separator && first && i == folder_size) {
                // The one separator that opens the address path.
            } else if (separator) {
                parts.emplace_back();
            } else {
                parts.back().append(path.substr(i, length));
            }
            first = false;
        }
        i += length;
    }
    return parts;
}

// True when `size` bytes from the start of `text` end on a character
// boundary.
bool ends_on_boundary(std::string_view text, std::size_t size) {
    std::size_t i = 0;
    while (i < size)
        i += platform::gbk_char_length(text, i);
    return i == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // Task folders are the program's own: a folder, a task name, a separator.
    const std::string task_name = data.ConsumeRandomLengthString(24);
    const char separator = data.ConsumeBool() ? '\\' : '/';
    const std::string task_folder = "/tmp/prog\\工程项目\\" + task_name + separator;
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

    const std::string path = downloader::map_url_to_local_path(address, start_host, task_folder);
    if (!downloader::is_inside_task_folder(path, task_folder))
        return 0;
    const std::string details = "address " + fuzz::show(address) + "\nhost " +
                                fuzz::show(start_host) + " folder " + fuzz::show(task_folder) +
                                "\npath " + fuzz::show(path);
    FUZZ_CHECK(path.starts_with(task_folder), details);
    // A folder whose final separator is the second byte of a character is no
    // folder of the file layer's; the program never makes one.
    if (!ends_on_boundary(task_folder, task_folder.size() - 1))
        return 0;
    for (const std::string& part : components_after(path, task_folder.size())) {
        FUZZ_CHECK(!part.empty() && part != "." && part != "..", details);
    }
    // The same through the file layer's own conversion (UTF-8, "/", runs of
    // separators folded).
    const std::string native = platform::native_path(path);
    const std::string native_folder = platform::native_path(task_folder);
    FUZZ_CHECK(native.starts_with(native_folder), details + "\nnative " + fuzz::show(native));
    for (const std::string& part : platform::split_text(native.substr(native_folder.size()), "/")) {
        FUZZ_CHECK(part != "." && part != "..", details + "\nnative " + fuzz::show(native));
    }
    return 0;
}
