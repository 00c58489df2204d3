#pragma once
// The start-up version check's question to the service: which version of the
// main program is the latest. The window decides what to do with the answer.

#include <cstddef>
#include <string>
#include <string_view>

namespace downloader {

struct WebResult;

// Bodies longer than this are no version text.
constexpr std::size_t kVersionAnswerCap = 4096;

// GETs settings().service_base_address + "gengxin/version.txt" and returns
// the first line of the answer, without its line break. Waits at most
// settings().version_check_timeout_ms; when no usable answer came by then (no
// answer, a status other than 2xx, an incomplete or empty body) it returns
// the built-in version text settings().version_text, so an unreachable
// service never keeps the program from starting. A request still running at
// the time-out goes on on a registered worker until it ends by itself or the
// program's shutdown stops it.
std::string query_latest_version();

// The version text of an answer as above; `built_in` when it is not usable.
std::string version_from_answer(const WebResult& answer, std::string_view built_in);

// True when `latest` differs from `built_in` in any byte: no trimming, no case
// folding; the empty text is a newer version too.
bool is_update_due(std::string_view latest, std::string_view built_in);

}  // namespace downloader
