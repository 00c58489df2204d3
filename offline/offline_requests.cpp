/*
 * Builds the statements the window sends about the request table, and the date text a request is
 * filed with. Every value goes through StatementBuilder as a quoted text or number literal, so one
 * refused value empties the whole statement.
 */
#include "offline/offline_requests.h"

#include <cstdio>

#include "offline/statement_builder.h"
#include "platform/text.h"

namespace offline {

using namespace platform::literals;

std::string build_request_insert(std::string_view user_name, std::string_view date_text,
                                 std::string_view address) {
    // The five values follow the column order user, time, dizhi, jindu, quhui.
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
    // With kListedRequests at 10 this reads "SELECT TOP 10 * FROM liuyan WHERE `user`=...".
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
    char year[16], month[8], day[8];
    std::snprintf(year, sizeof year, "%04d", f.year);
    std::snprintf(month, sizeof month, "%02d", f.month);
    std::snprintf(day, sizeof day, "%02d", f.day);
    // Example: 5 March 2014 gives "2014", "03" and "05", each followed by its GBK unit character.
    return year + "年"_gbk + month + "月"_gbk + day + "日"_gbk;
}

}  // namespace offline
