#pragma once
// The statements the offline-download window sends about the service's
// request table liuyan (columns ID, user, time, dizhi, jindu, quhui, in
// this order), and the date text a request is filed with. Texts are GBK.

#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace offline {

// How many of the user's requests the window lists.
inline constexpr int kListedRequests = 10;

// Files one request: the user name, the date text, the site address, the
// progress "审核中" and the retrieval address "稍后显示". Empty when a value
// holds a control byte or is not well-formed GBK.
std::string build_request_insert(std::string_view user_name, std::string_view date_text,
                                 std::string_view address);
// All columns of the user's kListedRequests newest requests (highest ID
// first); the user name must match exactly. Empty as above.
std::string build_request_query(std::string_view user_name);

// "2014年03月05日": four-digit year, two-digit month and day.
std::string request_date_text(platform::DateTime date);

}  // namespace offline
