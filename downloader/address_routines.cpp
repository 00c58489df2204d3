#include "downloader/address_routines.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

// "/", "." and "#" are never the trail byte of a GBK double-byte character,
// so plain byte searches for them are character searches. "\" can be a trail
// byte: it is only ever searched for with the GBK-aware routines.

namespace downloader {

namespace {

constexpr std::string_view kScheme = "http://";

std::string with_forward_slashes(std::string_view address) {
    if (address.find('\\') == std::string_view::npos)
        return std::string(address);
    return platform::replace_all(address, "\\", "/");
}

}  // namespace

std::string get_url_host(std::string_view address) {
    // An occurrence at the start is the first one; only otherwise search.
    std::string rest =
        platform::starts_with_ignore_case(address, kScheme)
            ? std::string(address.substr(kScheme.size()))
            : platform::remove_first(address, kScheme, platform::CaseMode::ignore_case);
    const auto slash = rest.find('/');
    if (slash != std::string::npos)
        rest.resize(slash);
    return rest;
}

std::string get_url_base(std::string_view address) {
    const std::size_t path_from =
        platform::starts_with_ignore_case(address, kScheme) ? kScheme.size() : 0;
    std::string base(address);
    if (address.find('/', path_from) == std::string_view::npos) {
        base.push_back('/');
        return base;
    }
    const std::size_t last_slash = address.rfind('/');
    // A dot after the last slash means the last segment is taken as a file name and cut off.
    if (address.find('.', last_slash + 1) != std::string_view::npos) {
        base.resize(last_slash + 1);
        return base;
    }
    if (base.back() != '/')
        base.push_back('/');
    return base;
}

std::string map_url_to_local_path(std::string_view address, std::string_view start_host,
                                  std::string_view task_folder) {
    const std::string rest =
        platform::replace_all(address, kScheme, "", platform::CaseMode::ignore_case);
    std::string_view tail = rest;
    std::string path;
    // The host must be followed by "/" or the end, so "a.com" does not match "a.comx/...".
    if (!start_host.empty() && platform::starts_with_ignore_case(rest, start_host) &&
        (rest.size() == start_host.size() || rest[start_host.size()] == '/')) {
        path.assign(task_folder);
        tail.remove_prefix(start_host.size());
    }
    const std::size_t folder_end = path.size();
    path.append(tail);
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder_end), path.end(), '/', '\\');
    return path;
}

std::optional<TaskPlace> map_url_to_task_place(std::string_view address,
                                               std::string_view start_host) {
    const std::string rest =
        platform::replace_all(address, kScheme, "", platform::CaseMode::ignore_case);
    if (start_host.empty() || !platform::starts_with_ignore_case(rest, start_host) ||
        (rest.size() > start_host.size() && rest[start_host.size()] != '/')) {
        return std::nullopt;
    }
    const std::string_view path = std::string_view(rest).substr(start_host.size());
    std::vector<std::string> names;
    bool ends_with_name = false;
    // Empty and "." names are skipped, while ".." makes the whole address fail. ends_with_name
    // records whether the latest segment was a real name.
    auto take = [&](std::string_view name) {
        ends_with_name = !name.empty() && name != ".";
        if (ends_with_name)
            names.emplace_back(name);
        return name != "..";
    };
    // "/" never stands inside a double-byte character; "\" may, so names
    // are cut character by character.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = platform::gbk_char_length(path, i);
        if (length == 1 && (path[i] == '/' || path[i] == '\\')) {
            if (!take(path.substr(begin, i - begin)))
                return std::nullopt;
            begin = i + 1;
        }
        i += length;
    }
    // The last segment must be a name, so "a.com/d/e/f.htm" gives folders {d, e} and file "f.htm",
    // while "a.com/d/" gives nothing.
    if (!take(path.substr(begin)) || !ends_with_name)
        return std::nullopt;
    TaskPlace place;
    place.file = std::move(names.back());
    names.pop_back();
    place.folders = std::move(names);
    return place;
}

std::string get_url_extension(std::string_view address) {
    const std::string text = with_forward_slashes(address);
    const std::size_t last_slash = text.rfind('/');
    // Everything after the first dot in the last segment is returned, so "x/b.tar.gz" gives
    // "tar.gz", which classify_link then reports as other.
    const std::size_t dot = text.find('.', last_slash == std::string::npos ? 0 : last_slash);
    if (dot == std::string::npos)
        return {};
    return text.substr(dot + 1);
}

LinkKind classify_link(std::string_view address) {
    struct Row {
        std::string_view extension;
        LinkKind kind;
    };
    static constexpr std::array<Row, 14> kTable{{
        {"", LinkKind::page},
        {"htm", LinkKind::page},
        {"html", LinkKind::page},
        {"asp", LinkKind::page},
        {"php", LinkKind::page},
        {"bmp", LinkKind::picture},
        {"jpg", LinkKind::picture},
        {"gif", LinkKind::picture},
        {"swf", LinkKind::flash},
        {"zip", LinkKind::archive},
        {"rar", LinkKind::archive},
        {"exe", LinkKind::executable},
        {"cmd", LinkKind::executable},
        {"bat", LinkKind::executable},
    }};
    // Lowercasing makes "INDEX.HTM" a page; an address with no extension also counts as a page.
    const std::string extension = platform::to_lower_ascii(get_url_extension(address));
    for (const auto& row : kTable) {
        if (row.extension == extension)
            return row.kind;
    }
    return LinkKind::other;
}

}  // namespace downloader
