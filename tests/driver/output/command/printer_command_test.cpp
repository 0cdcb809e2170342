/*
 * Pins the exact bytes that the PrinterCommand builders write, and their behaviour when the buffer
 * is too small. One table pairs a call with fixed arguments and the bytes it must produce; two
 * tests walk it, first with ample room and then with one byte too few, so a new row is covered by
 * both. A builder that refuses its arguments or lacks room must return 0 and leave the buffer
 * untouched. Separate tests take the variable-length blocks to the edge of a 256-byte buffer and
 * check the colour code lookups.
 */
#include "driver/output/command/printer_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace inkdrv {
namespace {

using Bytes = std::vector<uint8_t>;
using PC = PrinterCommand;
using Builder = std::function<uint16_t(uint8_t*, size_t)>;

// Bytes from a mix of hex numbers and ASCII text pieces.
struct B {
    Bytes v;
    // Each number is cut to its low 8 bits. Both constructors are implicit, which lets one cat
    // call mix braces and strings; {0} picks this one and means a single zero byte, not a null
    // pointer for the other.
    B(std::initializer_list<int> xs) {
        for (int x : xs) v.push_back(static_cast<uint8_t>(x));
    }
    // Takes the text without its closing zero and stops at the first zero inside it, so zero bytes
    // must come as numbers.
    B(const char* s) : v(s, s + std::char_traits<char>::length(s)) {}
};
Bytes cat(std::initializer_list<B> parts) {
    Bytes out;
    for (const B& p : parts) out.insert(out.end(), p.v.begin(), p.v.end());
    return out;
}

struct Row {
    const char* name;
    // Holds one builder call with its arguments fixed; the test supplies only buffer and capacity
    // and gets the byte count back.
    Builder build;
    // Empty for calls that must write nothing, either because they are refused or because no bytes
    // were asked for.
    Bytes expected;
};

// There is no closing zero, as SNData, JS and JU get the length as an argument. At namespace scope
// the lambdas can use these arrays without capturing them.
const uint8_t kText[] = {0x41, 0x42, 0x43};
const uint8_t kTwoZeros[] = {0x00, 0x00};
const uint8_t kEx3[] = {0x11, 0x22, 0x33};
// The row with count 9 passes this 8-byte array too, so the count must be refused before any data
// is read.
const uint8_t kEx8[] = {1, 2, 3, 4, 5, 6, 7, 8};

// The rows follow two main layouts. An ESC ( command has a letter, a two-byte count, low byte
// first, and that many parameter bytes. A remote command has two letters, the same kind of count,
// and a zero byte that is counted with the parameters: CB with 7 is 2, 0, 0, 7. LD has the count 0
// and nothing behind it. Larger numbers go low byte first, so 7920 = 0x1EF0 is F0 1E; the TI year
// is the exception, with 2004 as 07 D4.
std::vector<Row> rows() {
    // SetUnitEx divides a base by its arguments; in these rows the base is 1440, or 2880 when
    // either argument is 2880. For 2880 and 720 that gives 2880 / 2880 = 1 twice and 2880 / 720 =
    // 4, then the base as 40 0B. Quotients and sums keep only their low byte: 1440 / 1 = 0x05A0
    // becomes A0, and AF adds 250 + 10 = 260, which becomes 04.
    std::vector<Row> r = {
        // Escape commands: every parameter shape.
        {"Initialize", [](uint8_t* b, size_t c) { return PC::Initialize(b, c); }, {0x1B, 0x40}},
        {"SetDirection", [](uint8_t* b, size_t c) { return PC::SetDirection(b, c, 1); }, {0x1B, 0x55, 0x01}},
        {"SetUnit", [](uint8_t* b, size_t c) { return PC::SetUnit(b, c, 5); }, {0x1B, 0x28, 0x55, 0x01, 0x00, 0x05}},
        {"SetUnitEx 720x720", [](uint8_t* b, size_t c) { return PC::SetUnitEx(b, c, 720, 720); },
         {0x1B, 0x28, 0x55, 0x05, 0x00, 0x02, 0x02, 0x02, 0xA0, 0x05}},
        {"SetUnitEx 2880x720", [](uint8_t* b, size_t c) { return PC::SetUnitEx(b, c, 2880, 720); },
         {0x1B, 0x28, 0x55, 0x05, 0x00, 0x01, 0x01, 0x04, 0x40, 0x0B}},
        {"SetUnitEx 720x2880", [](uint8_t* b, size_t c) { return PC::SetUnitEx(b, c, 720, 2880); },
         {0x1B, 0x28, 0x55, 0x05, 0x00, 0x04, 0x04, 0x01, 0x40, 0x0B}},
        {"SetUnitEx low byte of 1440/1", [](uint8_t* b, size_t c) { return PC::SetUnitEx(b, c, 1, 360); },
         {0x1B, 0x28, 0x55, 0x05, 0x00, 0xA0, 0xA0, 0x04, 0xA0, 0x05}},
        {"SetPaperLoad", [](uint8_t* b, size_t c) { return PC::SetPaperLoad(b, c, 0x46); }, {0x1B, 0x19, 0x46}},
        {"SetWeaveMode", [](uint8_t* b, size_t c) { return PC::SetWeaveMode(b, c, 1); }, {0x1B, 0x28, 0x69, 0x01, 0x00, 0x01}},
        {"SetEscParenE low byte", [](uint8_t* b, size_t c) { return PC::SetEscParenE(b, c, 0x0112); },
         {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x12}},
        {"SetEscParenEAlt", [](uint8_t* b, size_t c) { return PC::SetEscParenEAlt(b, c, 0x0112); },
         {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x12}},
        {"SetEscParenK", [](uint8_t* b, size_t c) { return PC::SetEscParenK(b, c, 0x0301); },
         {0x1B, 0x28, 0x4B, 0x02, 0x00, 0x00, 0x01}},
        {"SetPageLength u16", [](uint8_t* b, size_t c) { return PC::SetPageLength(b, c, 7920); },
         {0x1B, 0x28, 0x43, 0x02, 0x00, 0xF0, 0x1E}},
        {"SetPageLength32 u32", [](uint8_t* b, size_t c) { return PC::SetPageLength32(b, c, 0x12345678); },
         {0x1B, 0x28, 0x43, 0x04, 0x00, 0x78, 0x56, 0x34, 0x12}},
        {"SetPageFormat", [](uint8_t* b, size_t c) { return PC::SetPageFormat(b, c, 84, 7684); },
         {0x1B, 0x28, 0x63, 0x04, 0x00, 0x54, 0x00, 0x04, 0x1E}},
        {"SetPageFormat32 negative top", [](uint8_t* b, size_t c) { return PC::SetPageFormat32(b, c, 0xFFFFFD94u, 7684); },
         {0x1B, 0x28, 0x63, 0x08, 0x00, 0x94, 0xFD, 0xFF, 0xFF, 0x04, 0x1E, 0x00, 0x00}},
        {"SetPaperSize", [](uint8_t* b, size_t c) { return PC::SetPaperSize(b, c, 0x01020304, 0xA0B0C0D0); },
         {0x1B, 0x28, 0x53, 0x08, 0x00, 0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0}},
        {"SetRelHPos1440", [](uint8_t* b, size_t c) { return PC::SetRelHPos1440(b, c, 0x0203); },
         {0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0x03, 0x02}},
        {"CarriageReturn", [](uint8_t* b, size_t c) { return PC::CarriageReturn(b, c); }, {0x0D}},
        {"FormFeed", [](uint8_t* b, size_t c) { return PC::FormFeed(b, c); }, {0x0C}},
        {"LineFeed", [](uint8_t* b, size_t c) { return PC::LineFeed(b, c); }, {0x0A}},
        {"SetAbsHPos", [](uint8_t* b, size_t c) { return PC::SetAbsHPos(b, c, 0xBEEF); }, {0x1B, 0x24, 0xEF, 0xBE}},
        {"SetRelHPos", [](uint8_t* b, size_t c) { return PC::SetRelHPos(b, c, 0x0100); }, {0x1B, 0x5C, 0x00, 0x01}},
        {"SetAbsVPos", [](uint8_t* b, size_t c) { return PC::SetAbsVPos(b, c, 0x1234); },
         {0x1B, 0x28, 0x56, 0x02, 0x00, 0x34, 0x12}},
        {"SetRelVPos two's complement", [](uint8_t* b, size_t c) { return PC::SetRelVPos(b, c, static_cast<uint16_t>(-536)); },
         {0x1B, 0x28, 0x76, 0x02, 0x00, 0xE8, 0xFD}},
        {"SetColorDensity", [](uint8_t* b, size_t c) { return PC::SetColorDensity(b, c, PC::ColorDensityCode(4)); },
         {0x1B, 0x28, 0x72, 0x02, 0x00, 0x01, 0x02}},
        {"SetEsc06", [](uint8_t* b, size_t c) { return PC::SetEsc06(b, c); }, {0x1B, 0x06}},
        {"SetGraphicsMode", [](uint8_t* b, size_t c) { return PC::SetGraphicsMode(b, c); },
         {0x1B, 0x28, 0x47, 0x01, 0x00, 0x01}},
        {"SetEscParenS", [](uint8_t* b, size_t c) { return PC::SetEscParenS(b, c, 2); },
         {0x1B, 0x28, 0x73, 0x01, 0x00, 0x02}},
        {"SetRasterHeader", [](uint8_t* b, size_t c) { return PC::SetRasterHeader(b, c, 1, 2, 3, 4, 0x0506); },
         {0x1B, 0x2E, 0x01, 0x02, 0x03, 0x04, 0x06, 0x05}},
        {"SetColor", [](uint8_t* b, size_t c) { return PC::SetColor(b, c, PC::ColorCode(3)); }, {0x1B, 0x72, 0x00}},
        {"EnterRemoteMode", [](uint8_t* b, size_t c) { return PC::EnterRemoteMode(b, c); },
         cat({{0x1B, 0x28, 0x52, 0x08, 0x00, 0x00}, "REMOTE1"})},
        {"ExitRemoteMode", [](uint8_t* b, size_t c) { return PC::ExitRemoteMode(b, c); }, {0x1B, 0x00, 0x00, 0x00}},
        {"PacketModeString", [](uint8_t* b, size_t c) { return PC::PacketModeString(b, c); },
         cat({{0x00, 0x00, 0x00, 0x1B, 0x01}, "@KRX 1284.4", {0x0A}, "@KRX", {0x20, 0x20, 0x20, 0x20, 0x20, 0x0A}})},
        {"SetLineSpacing", [](uint8_t* b, size_t c) { return PC::SetLineSpacing(b, c, 60); }, {0x1B, 0x2B, 0x3C}},
        {"Escape", [](uint8_t* b, size_t c) { return PC::Escape(b, c); }, {0x1B}},
        {"ZeroFill 0", [](uint8_t* b, size_t c) { return PC::ZeroFill(b, c, 0); }, {}},
        {"ZeroFill negative", [](uint8_t* b, size_t c) { return PC::ZeroFill(b, c, -5); }, {}},
        {"ZeroFill 3", [](uint8_t* b, size_t c) { return PC::ZeroFill(b, c, 3); }, {0, 0, 0}},

        // Remote commands.
        {"LD", [](uint8_t* b, size_t c) { return PC::SetRemoteLD(b, c); }, cat({"LD", {0, 0}})},
        {"CE", [](uint8_t* b, size_t c) { return PC::SetRemoteCE(b, c); }, cat({"CE", {1, 0, 0}})},
        {"JE", [](uint8_t* b, size_t c) { return PC::SetRemoteJE(b, c); }, cat({"JE", {1, 0, 0}})},
        {"CS", [](uint8_t* b, size_t c) { return PC::SetRemoteCS(b, c); }, cat({"CS", {2, 0, 0, 0}})},
        {"PM", [](uint8_t* b, size_t c) { return PC::SetRemotePM(b, c); }, cat({"PM", {2, 0, 0, 0}})},
        {"CB", [](uint8_t* b, size_t c) { return PC::SetRemoteCB(b, c, 7); }, cat({"CB", {2, 0, 0, 7}})},
        {"PI", [](uint8_t* b, size_t c) { return PC::SetRemotePI(b, c, 7); }, cat({"PI", {2, 0, 0, 7}})},
        {"NS", [](uint8_t* b, size_t c) { return PC::SetRemoteNS(b, c, 7); }, cat({"NS", {2, 0, 0, 7}})},
        {"PC", [](uint8_t* b, size_t c) { return PC::SetRemotePC(b, c, 7); }, cat({"PC", {2, 0, 0, 7}})},
        {"TO", [](uint8_t* b, size_t c) { return PC::SetRemoteTO(b, c, 7); }, cat({"TO", {2, 0, 0, 7}})},
        {"IK", [](uint8_t* b, size_t c) { return PC::SetRemoteIK(b, c, 7); }, cat({"IK", {2, 0, 0, 7}})},
        {"AC", [](uint8_t* b, size_t c) { return PC::SetRemoteAC(b, c, 0x41); }, cat({"AC", {2, 0, 0, 0x41}})},
        {"PH", [](uint8_t* b, size_t c) { return PC::SetRemotePH(b, c, 7); }, cat({"PH", {2, 0, 0, 7}})},
        {"IR", [](uint8_t* b, size_t c) { return PC::SetRemoteIR(b, c, 3); }, cat({"IR", {2, 0, 0, 3}})},
        {"PN", [](uint8_t* b, size_t c) { return PC::SetRemotePN(b, c, 1); }, cat({"PN", {2, 0, 0, 1}})},
        {"DP", [](uint8_t* b, size_t c) { return PC::SetRemoteDP(b, c, 2); }, cat({"DP", {2, 0, 0, 2}})},
        {"SN0", [](uint8_t* b, size_t c) { return PC::SetRemoteSN0(b, c, 9); }, cat({"SN", {3, 0, 0, 0, 9}})},
        {"SN1", [](uint8_t* b, size_t c) { return PC::SetRemoteSN1(b, c, 9); }, cat({"SN", {3, 0, 0, 1, 9}})},
        {"SN", [](uint8_t* b, size_t c) { return PC::SetRemoteSN(b, c, 0x82, 141); }, cat({"SN", {3, 0, 0, 0x82, 141}})},
        {"MT", [](uint8_t* b, size_t c) { return PC::SetRemoteMT(b, c, 4); }, cat({"MT", {3, 0, 0, 0, 4}})},
        {"PP", [](uint8_t* b, size_t c) { return PC::SetRemotePP(b, c, 1, 0xFF); }, cat({"PP", {3, 0, 0, 1, 0xFF}})},
        {"FP", [](uint8_t* b, size_t c) { return PC::SetRemoteFP(b, c, 0xB0, 0xFF); }, cat({"FP", {3, 0, 0, 0xB0, 0xFF}})},
        {"CG u16", [](uint8_t* b, size_t c) { return PC::SetRemoteCG(b, c, 0x0102); }, cat({"CG", {3, 0, 0, 0x02, 0x01}})},
        {"DR u8 u16", [](uint8_t* b, size_t c) { return PC::SetRemoteDR(b, c, 0x42, 0xFF9C); },
         cat({"DR", {4, 0, 0, 0x42, 0x9C, 0xFF}})},
        {"DN u16 u16", [](uint8_t* b, size_t c) { return PC::SetRemoteDN(b, c, 0x0203, 0x0405); },
         cat({"DN", {5, 0, 0, 0x03, 0x02, 0x05, 0x04}})},
        {"EX05", [](uint8_t* b, size_t c) { return PC::SetRemoteEX05(b, c, 1); }, cat({"EX", {6, 0, 0, 0, 0, 0, 0x05, 1}})},
        {"EX14", [](uint8_t* b, size_t c) { return PC::SetRemoteEX14(b, c, 1); }, cat({"EX", {6, 0, 0, 0, 0, 0, 0x14, 1}})},
        {"SetOutTray", [](uint8_t* b, size_t c) { return PC::SetOutTray(b, c, 2); }, cat({"EX", {6, 0, 0, 0, 0, 0, 0x17, 2}})},
        {"AF sum wraps", [](uint8_t* b, size_t c) { return PC::SetRemoteAF(b, c, 250, 0x0102, 0x0304, 10); },
         cat({"AF", {6, 0, 0, 0x04, 0x02, 0x01, 0x04, 0x03}})},
        {"AF7 sums wrap", [](uint8_t* b, size_t c) { return PC::SetRemoteAF7(b, c, 200, 3, 0x0102, 0x0304, 100, 4); },
         cat({"AF", {7, 0, 0, 0x2C, 0x07, 0x02, 0x01, 0x04, 0x03}})},
        {"MS", [](uint8_t* b, size_t c) { return PC::SetRemoteMS(b, c, 0x04, 0x01, 2975, 0x1234); },
         cat({"MS", {8, 0, 0, 0, 0x04, 0x01, 0x9F, 0x0B, 0x34, 0x12}})},
        {"TI big-endian year", [](uint8_t* b, size_t c) { return PC::SetRemoteTI(b, c, 2004, 3, 9, 14, 5, 7); },
         cat({"TI", {8, 0, 0, 0x07, 0xD4, 0x03, 0x09, 0x0E, 0x05, 0x07}})},
        {"CO u32", [](uint8_t* b, size_t c) { return PC::SetRemoteCO(b, c, 0, 1, 2, 0x01020304); },
         cat({"CO", {8, 0, 0, 0, 1, 2, 0x04, 0x03, 0x02, 0x01}})},

        // Variable-length blocks.
        {"EXBlock 3", [](uint8_t* b, size_t c) { return PC::SetRemoteEXBlock(b, c, 3, kEx3); },
         cat({"EX", {0x0D, 0, 0, 0, 0, 0, 0x1A, 0x11, 0x22, 0x33, 0, 0, 0, 0, 0}})},
        {"EXBlock 8", [](uint8_t* b, size_t c) { return PC::SetRemoteEXBlock(b, c, 8, kEx8); },
         cat({"EX", {0x0D, 0, 0, 0, 0, 0, 0x1A, 1, 2, 3, 4, 5, 6, 7, 8}})},
        {"EXBlock 9 refused", [](uint8_t* b, size_t c) { return PC::SetRemoteEXBlock(b, c, 9, kEx8); }, {}},
        {"EXBlock -1 refused", [](uint8_t* b, size_t c) { return PC::SetRemoteEXBlock(b, c, -1, kEx8); }, {}},
        {"SNData", [](uint8_t* b, size_t c) { return PC::SetRemoteSNData(b, c, 12, 3, kText); },
         cat({"SN", {5, 0, 0, 12}, "ABC"})},
        {"JS two zeros", [](uint8_t* b, size_t c) { return PC::SetRemoteJS(b, c, kTwoZeros, 2); },
         cat({"JS", {4, 0, 0, 0, 0, 0}})},
        {"JS text", [](uint8_t* b, size_t c) { return PC::SetRemoteJS(b, c, kText, 3); },
         cat({"JS", {5, 0, 0}, "ABC", {0}})},
        {"JU text", [](uint8_t* b, size_t c) { return PC::SetRemoteJU(b, c, kText, 3); },
         cat({"JU", {4, 0, 0}, "ABC"})},
        {"JS head", [](uint8_t* b, size_t c) { return PC::SetRemoteJSHead(b, c, 1000); }, cat({"JS", {0xEA, 0x03, 0}})},
        {"JU head", [](uint8_t* b, size_t c) { return PC::SetRemoteJUHead(b, c, 1000); }, cat({"JU", {0xE9, 0x03, 0}})},
        {"JS head, largest count", [](uint8_t* b, size_t c) { return PC::SetRemoteJSHead(b, c, 65533); },
         cat({"JS", {0xFF, 0xFF, 0}})},
        {"JS head, count beyond 16 bits", [](uint8_t* b, size_t c) { return PC::SetRemoteJSHead(b, c, 65534); }, {}},
        {"JU head, largest count", [](uint8_t* b, size_t c) { return PC::SetRemoteJUHead(b, c, 65534); },
         cat({"JU", {0xFF, 0xFF, 0}})},
        {"JU head, count beyond 16 bits", [](uint8_t* b, size_t c) { return PC::SetRemoteJUHead(b, c, 65535); }, {}},
        {"SetUnitEx zero resolution refused", [](uint8_t* b, size_t c) { return PC::SetUnitEx(b, c, 0, 720); }, {}},
    };
    // JS counts its text plus 2, for the leading and the closing zero, and JU its text plus 1, so
    // 1000 gives 1002 (0x03EA) and 1001 (0x03E9). The largest lengths whose count fits 16 bits are
    // therefore 65533 and 65534; one more must be refused, not wrapped. EXBlock counts 13 in both
    // accepted rows, as shorter data is filled up to eight bytes with zeros.
    return r;
}

// Every builder writes its bytes exactly, returns their count, and leaves
// the rest of the buffer alone.
TEST(PrinterCommand, BuildersWriteExactBytes) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // The buffer is 44 bytes longer than the capacity of 256 given to the builder, so a small
        // overrun shows as a changed 0xEE instead of damaging other memory.
        Bytes buf(300, 0xEE);
        const uint16_t n = row.build(buf.data(), 256);
        // An ASSERT, because the next line uses n as a length into buf. A failure leaves the whole
        // test, so the rows after it are not tried.
        ASSERT_EQ(n, row.expected.size());
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), row.expected);
        for (size_t i = n; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "byte " << i;
    }
}

// A buffer one byte too small gets nothing at all.
TEST(PrinterCommand, BuildersNeverWritePastTheCapacity) {
    for (const Row& row : rows()) {
        // An empty row has no size that is one too small: 0 - 1 in size_t would wrap to the
        // largest capacity there is.
        if (row.expected.empty()) continue;
        SCOPED_TRACE(row.name);
        Bytes buf(300, 0xEE);
        // All but the last byte would fit, so the builder must compare the full length with the
        // capacity before it stores its first byte.
        EXPECT_EQ(row.build(buf.data(), row.expected.size() - 1), 0);
        for (uint8_t b : buf) ASSERT_EQ(b, 0xEE);
        // With a capacity of 0 the null buffer must not be touched.
        EXPECT_EQ(row.build(nullptr, 0), 0);
    }
}

TEST(PrinterCommand, VariableBlocksAtTheCommandBufferLimit) {
    // Longer than any length passed below, so the refusals come from the capacity and not from a
    // lack of source text.
    Bytes text(300, 0x5A);
    Bytes buf(256, 0);
    // 250 bytes of SN data and JS text, 251 of JU text fill the 256 bytes.
    EXPECT_EQ(PC::SetRemoteSNData(buf.data(), buf.size(), 12, 250, text.data()), 256);
    // Two letters, two count bytes, a leading zero, 250 of text and a closing zero make 256.
    EXPECT_EQ(PC::SetRemoteJS(buf.data(), buf.size(), text.data(), 250), 256);
    // The SN block before this left 0x5A in the last byte, so a zero here can only be the closing
    // zero of JS.
    EXPECT_EQ(buf[255], 0x00);
    // JU has no closing zero, which is why one more byte of text fits than for JS.
    EXPECT_EQ(PC::SetRemoteJU(buf.data(), buf.size(), text.data(), 251), 256);
    EXPECT_EQ(PC::ZeroFill(buf.data(), buf.size(), 256), 256);
    // One more byte does not fit.
    EXPECT_EQ(PC::SetRemoteSNData(buf.data(), buf.size(), 12, 251, text.data()), 0);
    EXPECT_EQ(PC::SetRemoteJS(buf.data(), buf.size(), text.data(), 251), 0);
    EXPECT_EQ(PC::SetRemoteJU(buf.data(), buf.size(), text.data(), 252), 0);
    EXPECT_EQ(PC::ZeroFill(buf.data(), buf.size(), 257), 0);
}

TEST(PrinterCommand, TableLookups) {
    const uint8_t colors[] = {0x02, 0x01, 0x04, 0x00};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PC::ColorCode(i), colors[i]);
    // The first four are the colour codes moved to the high byte; the last two repeat the codes 2
    // and 1 with a low byte of 1. SetColorDensity sends the low byte first, so 0x0201 goes out as
    // 01 02.
    const uint16_t densities[] = {0x0200, 0x0100, 0x0400, 0x0000, 0x0201, 0x0101};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PC::ColorDensityCode(i), densities[i]);
    // An index outside the table gives 0 rather than an error. That is also the valid code for
    // index 3 in both tables, so a caller cannot tell the two apart from the result.
    EXPECT_EQ(PC::ColorCode(4), 0);
    EXPECT_EQ(PC::ColorCode(-1), 0);
    EXPECT_EQ(PC::ColorDensityCode(6), 0);
}

}  // namespace
}  // namespace inkdrv
