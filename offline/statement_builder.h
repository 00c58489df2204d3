#pragma once
// The one way statements and queries for the service gateway are made:
// fixed program text, and values as literals. A text value becomes a
// literal between single quotes with every quote doubled; a number is
// written in decimal. Nothing else is ever put into a statement, so no
// value can change what the statement does.
//
// A text value holding a control byte or bytes that are not well-formed GBK
// is refused: the whole statement then builds to the empty text, which the
// gateway client never sends.

#include <cstddef>
#include <string>
#include <string_view>

namespace offline {

class StatementBuilder {
  public:
    // Program text: a literal of the source only.
    template <std::size_t N>
    StatementBuilder& sql(const char (&fixed)[N]) {
        text_.append(fixed, N - 1);
        return *this;
    }
    StatementBuilder& text(std::string_view value);
    StatementBuilder& number(long long value);

    // The statement; empty when a value was refused.
    std::string build() const { return refused_ ? std::string() : text_; }

  private:
    std::string text_;
    bool refused_ = false;
};

// True when every byte sequence of `text` is a GBK character that converts
// to Unicode and back unchanged.
bool is_well_formed_gbk(std::string_view text);

}  // namespace offline
