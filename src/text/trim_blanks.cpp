/*
 * Forwards to the header's inline trim; the result still views the caller's characters.
 */
#include "text/trim_blanks.h"

#include "text/field_text.h"

namespace kestran::text {

std::string_view TRIMBLANKS(std::string_view text) {
    return trim_blanks(text);
}

}  // namespace kestran::text
