#include "offline/statement_builder.h"

#include "platform/text.h"

namespace offline {

StatementBuilder& StatementBuilder::text(std::string_view value) {
    if (platform::contains_control_byte(value) || !is_well_formed_gbk(value)) {
        refused_ = true;
        return *this;
    }
    text_ += '\'';
    // A quote is never a byte of a double-byte character (trail bytes start
    // at 0x40), so doubling each quote byte doubles each quote character.
    for (char c : value) {
        text_ += c;
        if (c == '\'')
            text_ += '\'';
    }
    text_ += '\'';
    return *this;
}

StatementBuilder& StatementBuilder::number(long long value) {
    text_ += std::to_string(value);
    return *this;
}

bool is_well_formed_gbk(std::string_view text) {
    return platform::gbk_to_utf8_exact(text).has_value();
}

}  // namespace offline
