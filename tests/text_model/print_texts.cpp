// Reads "KIND BITS WIDTH DECIMALS" lines (kind s or d, bits in hex, -1 for absent) and prints
// the FORMATREAL text of each between brackets, for the model comparison.
#include <cstdio>

#include "text/field_text.h"

int main() {
    using kestran::text::RealKind;
    char kind;
    unsigned long long bits;
    int width;
    int decimals;
    kestran::text::TextBuffer buffer;
    while (std::scanf(" %c %llx %d %d", &kind, &bits, &width, &decimals) == 4) {
        const auto text = kestran::text::FORMATREAL(
            bits, kind == 's' ? RealKind::single_kind : RealKind::double_kind, width, decimals,
            buffer);
        std::printf("[%.*s]\n", static_cast<int>(text.size()), text.data());
    }
    return 0;
}
