#include "offline/offline_requests.h"

#include <cstdio>

#include "offline/statement_builder.h"
#include "platform/text.h"

namespace offline {

using namespace platform::literals;

std::string build_request_insert(std::string_view user_name, std::string_view date_text,
                                 std::string_view address) {
    return StatementBuilder()
        .sql("INSERT INTO liuyan (`user`,`time`,`dizhi`,`jindu`,`quhui`) VALUES (")
        .text(user_name)
        .sql(",")
        .text(date_text)
        .sql(",")
        .text(address)
        .sql(",")
        .text("审核中"_gbk)
        .sql(",")
        .text("稍后显示"_gbk)
        .sql(")")
        .build();
}

std::string build_request_query(std::string_view user_name) {
    return StatementBuilder()
        .sql("SELECT TOP ")
        .number(kListedRequests)
        .sql(" * FROM liuyan WHERE `user`=")
        .text(user_name)
        .sql(" ORDER BY ID DESC")
        .build();
}

std::string request_date_text(platform::DateTime date) {
    const platform::DateTimeFields f = platform::split_date_time(date);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04d", f.year);
    std::string text = digits;
    std::snprintf(digits, sizeof digits, "%02d", f.month);
    text += "年"_gbk + digits;
    std::snprintf(digits, sizeof digits, "%02d", f.day);
    text += "月"_gbk + digits + "日"_gbk;
    return text;
}

}  // namespace offline
