/*
 * Drives the table text readers over small in-memory strings and checks the token or line
 * returned, the result code and where the position ends up. A Text owns the bytes and hands out a
 * TextPos, which successive reads move forward, so the order of the reads within a test matters.
 * Result 0 means success and kResultBadTable means the output did not fit. The last two tests
 * cover the helpers that work on plain C strings: number conversion, comparison and column lookup.
 */
#include "driver/color/builder/table_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace inkdrv;

using inkdrv::TextPos;

// The text in a buffer of exactly its size (no NUL), so any read past the
// end is caught by the address sanitizer.
struct Text {
    std::vector<uint8_t> bytes;
    explicit Text(const std::string& s) : bytes(s.begin(), s.end()) {}
    // The position is made from the vector's own storage, so the Text has to outlive it.
    TextPos pos() const { return inkdrv::text_pos(bytes.data(), bytes.size()); }
};

// Reads n tokens through one shared position, so each read goes on where the last stopped. It uses
// EXPECT because gtest's ASSERT macros need a function returning void.
std::vector<std::string> tokens_of(const std::string& s, int n) {
    Text t(s);
    TextPos pos = t.pos();
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        char token[256];
        EXPECT_EQ(0, inkdrv::read_text_token(pos, token, sizeof token));
        out.push_back(token);
    }
    return out;
}

TEST(TableText, TokensStopAtBlanksLineEndsAndEndOfText) {
    using V = std::vector<std::string>;
    // Tokens on one line; at the line end the token is empty and stays empty.
    EXPECT_EQ((V{"ab", "cd", "", ""}), tokens_of("  ab\t \tcd \r\nef", 4));
    // 0x1A and NUL end the text like the end of the resource.
    EXPECT_EQ((V{"ab", "", ""}), tokens_of(std::string("ab\x1A" "cd"), 3));
    // The explicit length 5 keeps the NUL and "cd" in the string; built from the literal alone it
    // would end after "ab".
    EXPECT_EQ((V{"ab", ""}), tokens_of(std::string("ab\0cd", 5), 2));
    EXPECT_EQ((V{"abc", ""}), tokens_of("abc", 2));
    EXPECT_EQ((V{""}), tokens_of("", 1));
}

TEST(TableText, AtSignContinuesOnTheNextLine) {
    Text t("NOVAT\tRUVKO@ rest\t is skipped\r\n\r\nZELPA\tRAMUT\r\nnext");
    TextPos pos = t.pos();
    char token[256];
    // Starts as true so that the check after "NOVAT" proves the reader writes false itself.
    bool continued = true;
    ASSERT_EQ(0, inkdrv::read_text_token(pos, token, sizeof token, &continued));
    EXPECT_STREQ("NOVAT", token);
    EXPECT_FALSE(continued);
    ASSERT_EQ(0, inkdrv::read_text_token(pos, token, sizeof token, &continued));
    EXPECT_STREQ("RUVKO", token);
    EXPECT_TRUE(continued);
    // The skipped text after "@" and the blank line both lie between "RUVKO" and this token. The
    // flag argument may be left out.
    ASSERT_EQ(0, inkdrv::read_text_token(pos, token, sizeof token));
    EXPECT_STREQ("ZELPA", token);
    ASSERT_EQ(0, inkdrv::read_text_token(pos, token, sizeof token));
    EXPECT_STREQ("RAMUT", token);
    ASSERT_EQ(0, inkdrv::read_text_token(pos, token, sizeof token));
    EXPECT_STREQ("", token);

    // A lone "@" gives an empty token that still continues.
    Text lone("A\t@\r\nB");
    pos = lone.pos();
    ASSERT_EQ(0, inkdrv::read_text_token(pos, token, sizeof token, &continued));
    ASSERT_EQ(0, inkdrv::read_text_token(pos, token, sizeof token, &continued));
    EXPECT_STREQ("", token);
    EXPECT_TRUE(continued);
    ASSERT_EQ(0, inkdrv::read_text_token(pos, token, sizeof token, &continued));
    EXPECT_STREQ("B", token);
}

TEST(TableText, LinesCopyTheRestAndSkipBlankLines) {
    Text t("a@b\tc\r\n\r\n\n\r\nnext\r\nlast");
    TextPos pos = t.pos();
    char line[512];
    ASSERT_EQ(0, inkdrv::read_text_line(pos, line, sizeof line));
    EXPECT_STREQ("a b\tc", line);
    // Reading the first line has already moved past the blank lines, so the position stands on the
    // four characters of "next".
    EXPECT_EQ(4u, inkdrv::token_length(pos));
    ASSERT_EQ(0, inkdrv::read_text_line(pos, line, sizeof line));
    EXPECT_STREQ("next", line);
    ASSERT_EQ(0, inkdrv::read_text_line(pos, line, sizeof line));
    EXPECT_STREQ("last", line);
    EXPECT_TRUE(inkdrv::text_at_end(pos));
}

TEST(TableText, CopiesAreBounded) {
    // 255 characters fit the 256-byte token buffer, 256 do not.
    std::vector<std::string> ok = tokens_of(std::string(255, 'x'), 1);
    EXPECT_EQ(255u, ok[0].size());
    Text long_token(std::string(256, 'x'));
    TextPos pos = long_token.pos();
    char token[256];
    EXPECT_EQ(kResultBadTable, inkdrv::read_text_token(pos, token, sizeof token));

    // Three characters fit a 4-byte buffer, four do not.
    char small[4];
    Text t("abcd\r\n");
    pos = t.pos();
    EXPECT_EQ(kResultBadTable, inkdrv::read_text_token(pos, small, sizeof small));
    // Starts again from the first byte, so the line reader does not depend on where the failed
    // token read stopped.
    pos = t.pos();
    EXPECT_EQ(kResultBadTable, inkdrv::read_text_line(pos, small, sizeof small));
    Text fits("abc\r\n");
    pos = fits.pos();
    EXPECT_EQ(0, inkdrv::read_text_line(pos, small, sizeof small));
    EXPECT_STREQ("abc", small);

    EXPECT_EQ(0, inkdrv::copy_text(small, sizeof small, "abc"));
    EXPECT_STREQ("abc", small);
    // A failed copy leaves an empty string, not the first three characters.
    EXPECT_EQ(kResultBadTable, inkdrv::copy_text(small, sizeof small, "abcd"));
    EXPECT_STREQ("", small);
}

// A minus sign at any place makes the result negative, and a second one does not turn it back.
// Other characters count as digits by their distance from '0': "1a" is 1 * 10 + 49 = 59.
TEST(TableText, TextToIntHasNoValidation) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},        {"0", 0},     {"500", 500},     {"-1", -1},
        {"1-2", -12},   {"12-", -12}, {"--3", -3},      {"1a", 59},  // 'a' - '0' = 49
        {"2147483647", 2147483647},   {"4294967297", 1},           // wraps in 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, inkdrv::text_to_int(c.text)) << c.text;
}

TEST(TableText, CompareAndFindColumn) {
    // The result is 0 for equal and 1 for different, with no ordering as in strcmp.
    EXPECT_EQ(0, inkdrv::same_text("BASE", "BASE"));
    EXPECT_EQ(1, inkdrv::same_text("BASE", "BASE2"));
    EXPECT_EQ(1, inkdrv::same_text("BASE2", "BASE"));
    EXPECT_EQ(0, inkdrv::same_text("", ""));

    // n = 0 compares nothing; bytes above 0x7F compare as themselves.
    EXPECT_EQ(0, inkdrv::stringcmpn("clut", "egry", 0));
    EXPECT_EQ(0, inkdrv::stringcmpn("clut", "clux", 3));
    EXPECT_EQ(1, inkdrv::stringcmpn("clut", "clux", 4));
    // 0xE9 and 0x69 differ in the top bit alone, so a comparison on seven bits would call them
    // equal.
    const uint8_t hi1[] = {0xE9, 0x41}, hi2[] = {0xE9, 0x41}, hi3[] = {0x69, 0x41};
    EXPECT_EQ(0, inkdrv::stringcmpn(hi1, hi2, 2));
    EXPECT_EQ(1, inkdrv::stringcmpn(hi1, hi3, 2));

    // Mixes tabs, a space and a double tab. A run of blanks counts as one separator, which puts
    // the last name at column 4, not 5.
    const char* header = "CMM-ID\tHT-ID OUT_BIT\tink_set\t\tLC+Lm_Duty";
    EXPECT_EQ(0, inkdrv::find_column(header, "CMM-ID"));
    EXPECT_EQ(2, inkdrv::find_column(header, "OUT_BIT"));
    EXPECT_EQ(3, inkdrv::find_column(header, "ink_set"));
    EXPECT_EQ(4, inkdrv::find_column(header, "LC+Lm_Duty"));
    // Names match as a whole: neither a prefix of a column name nor a longer name finds it.
    EXPECT_EQ(-1, inkdrv::find_column(header, "OUT"));
    EXPECT_EQ(-1, inkdrv::find_column(header, "OUT_BITS"));
    EXPECT_EQ(-1, inkdrv::find_column("", "OUT_BIT"));
}

}  // namespace
