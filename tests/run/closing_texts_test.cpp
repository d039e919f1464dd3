// The closing texts that carry a count: singular for 1, plural otherwise; an empty RV file
// said as empty, not as another catalogue's.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "closing_lines.h"
#include "warnings.h"

namespace kestran {
namespace {

TEST(ClosingTexts, OneIsSingular) {
    struct Case {
        std::string got;
        const char* text;
    };
    const Case cases[] = {
        {summary_text({1, 1, 0}, "TESKAR_RV.data"),
         "1 star written, 1 flagged with RV data, 0 found in TESKAR_RV.data"},
        {summary_text({0, 0, 0}, "r.rv"),
         "0 stars written, 0 flagged with RV data, 0 found in r.rv"},
        {summary_text({2, 1, 1}, "r.rv"),
         "2 stars written, 1 flagged with RV data, 1 found in r.rv"},
        {none_found_text(1, "TESKAR_RV.data", false),
         "the 1 flagged star is not in TESKAR_RV.data: is it this catalogue's RV file?"},
        {none_found_text(2, "TESKAR_RV.data", false),
         "none of the 2 flagged stars is in TESKAR_RV.data: is it this catalogue's RV file?"},
        {no_rv_file_text(1),
         "1 star flagged with RV data, but no TESKAR_RV.data in this folder (--rv FILE names one)"},
        {no_rv_file_text(9),
         "9 stars flagged with RV data, but no TESKAR_RV.data in this folder (--rv FILE names "
         "one)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.text);
}

TEST(ClosingTexts, AnEmptyRvFileIsSaidEmptyWhateverIsFlagged) {
    EXPECT_EQ(none_found_text(9, "TESKAR_RV.data", true), "TESKAR_RV.data is empty");
    EXPECT_EQ(none_found_text(1, "a b.rv", true), "a b.rv is empty");
}

// Every kind has its tag, each different, each naming the file it is about first: the
// Python package and scripts key on them.
TEST(ClosingTexts, EveryWarningKindHasItsOwnTag) {
    std::set<std::string_view> seen;
    for (std::string_view name : warning_kind_names) {
        EXPECT_TRUE(name.starts_with("star-file-") || name.starts_with("rv-file-")) << name;
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string_view::npos);
        EXPECT_TRUE(seen.insert(name).second) << name;
    }
}

}  // namespace
}  // namespace kestran
