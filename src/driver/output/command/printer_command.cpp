/*
 * Turns parameters into the exact bytes of single printer commands and leaves the sending to the
 * caller. Short commands are chained together in a Cmd on the stack, whose put() copies the
 * finished bytes out in one go or refuses with 0, so a buffer that is too small stays untouched.
 * Zero fills and commands with a payload of the caller's length write straight into the buffer
 * instead, after fits() has checked the whole length. No state survives a call; the order in which
 * commands reach the printer is up to the caller.
 */
#include "driver/output/command/printer_command.h"

#include "common/bytes.h"

#include <cstring>

namespace inkdrv {

namespace {

constexpr uint8_t ESC = 0x1B;

// Longest fixed-size command (the packet-mode string).
constexpr size_t kMaxFixed = 27;

// A fixed-size command assembled on the stack, then copied to the caller's
// buffer when it fits.
struct Cmd {
    // Filled exactly by PacketModeString: 5 lead bytes, 11 and 9 characters of text and two line
    // feeds make 27. The append methods do not check the bound, so a longer chain needs a larger
    // kMaxFixed first.
    uint8_t b[kMaxFixed] = {};
    size_t n = 0;

    // Keeps only the low byte of v, so sums and 16-bit values passed in come out modulo 256.
    Cmd& u8(uint32_t v) {
        b[n++] = static_cast<uint8_t>(v);
        return *this;
    }
    Cmd& le16(uint32_t v) {
        write_le16(b + n, v);
        n += 2;
        return *this;
    }
    Cmd& le32(uint32_t v) {
        write_le32(b + n, v);
        n += 4;
        return *this;
    }
    Cmd& be16(uint32_t v) {
        write_be16(b + n, v);
        n += 2;
        return *this;
    }
    // Stops at the terminating zero without copying it; a 00 that belongs to the command has to be
    // added with u8(0).
    Cmd& text(const char* s) {
        while (*s) b[n++] = static_cast<uint8_t>(*s++);
        return *this;
    }
    // Two-letter remote command head: letters and parameter count.
    Cmd& remote(const char* letters, uint32_t count) { return text(letters).le16(count); }

    // The length is compared before anything is copied, so the caller gets the whole command or
    // nothing. 0 can stand for refusal because each chain here appends at least one byte.
    uint16_t put(uint8_t* buf, size_t cap) const {
        if (buf == nullptr || cap < n) return 0;
        std::memcpy(buf, b, n);
        return static_cast<uint16_t>(n);
    }
};

// Count 2 covers the leading 00 and n, which makes 6 bytes in all: "PN" with 1 gives 'P' 'N' 02 00
// 00 01.
uint16_t remote_u8(uint8_t* buf, size_t cap, const char* letters, uint8_t n) {
    return Cmd{}.remote(letters, 2).u8(0).u8(n).put(buf, cap);
}

// Count 6 covers four 00 bytes, the sub-code and its value, so the command is 10 bytes long.
uint16_t remote_ex(uint8_t* buf, size_t cap, uint8_t sub, uint8_t n) {
    return Cmd{}.remote("EX", 6).u8(0).u8(0).u8(0).u8(0).u8(sub).u8(n).put(buf, cap);
}

// A command of total bytes fits when the buffer holds it and its length can
// be returned.
bool fits(uint8_t* buf, size_t cap, uint64_t total) {
    // The total arrives in 64 bits so that a length near the top of 32 bits plus its head cannot
    // wrap to a small number and pass. The 0xFFFF limit keeps the uint16_t return value exact.
    return buf != nullptr && total <= cap && total <= 0xFFFF;
}

}  // namespace

// Index 3 also yields 0, so a result of 0 does not tell a valid index from one outside the table.
uint8_t PrinterCommand::ColorCode(int index) {
    static constexpr uint8_t table[4] = {0x02, 0x01, 0x04, 0x00};
    return (index >= 0 && index < 4) ? table[index] : 0;
}

// The entries are meant for a low-byte-first write: 0x0201 handed to SetColorDensity goes out as
// 01 02.
uint16_t PrinterCommand::ColorDensityCode(int index) {
    static constexpr uint16_t table[6] = {0x0200, 0x0100, 0x0400, 0x0000, 0x0201, 0x0101};
    return (index >= 0 && index < 6) ? table[index] : 0;
}

uint16_t PrinterCommand::Initialize(uint8_t* buf, size_t cap) {
    return Cmd{}.u8(ESC).u8(0x40).put(buf, cap);
}

uint16_t PrinterCommand::SetDirection(uint8_t* buf, size_t cap, uint8_t n) {
    return Cmd{}.u8(ESC).u8(0x55).u8(n).put(buf, cap);
}

uint16_t PrinterCommand::SetUnit(uint8_t* buf, size_t cap, uint8_t n) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x55).le16(1).u8(n).put(buf, cap);
}

// Expresses both resolutions as divisors of one base, the vertical divisor being sent twice. For a
// = 720 and b = 360 the base is 1440, giving 2, 2, 4 and A0 05.
uint16_t PrinterCommand::SetUnitEx(uint8_t* buf, size_t cap, uint16_t a, uint16_t b) {
    // Both values divide the base below, so zero has to be refused first.
    if (a == 0 || b == 0) return 0;
    // Above 1440 the larger resolution becomes the base, since dividing 1440 by it would give 0: a
    // = 2880 and b = 1440 give base 2880 with divisors 1 and 2.
    const uint32_t base = (a <= 1440 && b <= 1440) ? 1440u : (a > b ? a : b);
    const uint32_t pv = base / a;
    const uint32_t h = base / b;
    return Cmd{}.u8(ESC).u8(0x28).u8(0x55).le16(5).u8(pv).u8(pv).u8(h).le16(base).put(buf, cap);
}

uint16_t PrinterCommand::SetPaperLoad(uint8_t* buf, size_t cap, uint8_t n) {
    return Cmd{}.u8(ESC).u8(0x19).u8(n).put(buf, cap);
}

uint16_t PrinterCommand::SetWeaveMode(uint8_t* buf, size_t cap, uint8_t n) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x69).le16(1).u8(n).put(buf, cap);
}

// Only the low byte of v is sent, behind a fixed 00, although the parameter is 16 bits wide:
// 0x0105 goes out as 00 05.
uint16_t PrinterCommand::SetEscParenE(uint8_t* buf, size_t cap, uint16_t v) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x65).le16(2).u8(0).u8(v).put(buf, cap);
}

uint16_t PrinterCommand::SetEscParenEAlt(uint8_t* buf, size_t cap, uint16_t v) {
    return SetEscParenE(buf, cap, v);
}

uint16_t PrinterCommand::SetEscParenK(uint8_t* buf, size_t cap, uint16_t v) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x4B).le16(2).u8(0).u8(v).put(buf, cap);
}

// Shares its command byte 43 with SetPageLength32; the count, 2 here and 4 there, is what states
// the width of the value.
uint16_t PrinterCommand::SetPageLength(uint8_t* buf, size_t cap, uint16_t a) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x43).le16(2).le16(a).put(buf, cap);
}

uint16_t PrinterCommand::SetPageLength32(uint8_t* buf, size_t cap, uint32_t a) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x43).le16(4).le32(a).put(buf, cap);
}

// Here too the count separates the two forms: 4 for a pair of 16-bit values, 8 for the 32-bit pair
// of SetPageFormat32.
uint16_t PrinterCommand::SetPageFormat(uint8_t* buf, size_t cap, uint16_t a, uint16_t b) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x63).le16(4).le16(a).le16(b).put(buf, cap);
}

uint16_t PrinterCommand::SetPageFormat32(uint8_t* buf, size_t cap, uint32_t a, uint32_t b) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x63).le16(8).le32(a).le32(b).put(buf, cap);
}

uint16_t PrinterCommand::SetPaperSize(uint8_t* buf, size_t cap, uint32_t a, uint32_t b) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x53).le16(8).le32(a).le32(b).put(buf, cap);
}

// Sends the base 1440 along with the distance, hence count 4. SetRelHPos sends the bare distance
// under a shorter escape code that has no count.
uint16_t PrinterCommand::SetRelHPos1440(uint8_t* buf, size_t cap, uint16_t a) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x5C).le16(4).le16(1440).le16(a).put(buf, cap);
}

uint16_t PrinterCommand::CarriageReturn(uint8_t* buf, size_t cap) {
    return Cmd{}.u8(0x0D).put(buf, cap);
}

uint16_t PrinterCommand::FormFeed(uint8_t* buf, size_t cap) {
    return Cmd{}.u8(0x0C).put(buf, cap);
}

uint16_t PrinterCommand::LineFeed(uint8_t* buf, size_t cap) {
    return Cmd{}.u8(0x0A).put(buf, cap);
}

uint16_t PrinterCommand::SetAbsHPos(uint8_t* buf, size_t cap, uint16_t a) {
    return Cmd{}.u8(ESC).u8(0x24).le16(a).put(buf, cap);
}

uint16_t PrinterCommand::SetRelHPos(uint8_t* buf, size_t cap, uint16_t a) {
    return Cmd{}.u8(ESC).u8(0x5C).le16(a).put(buf, cap);
}

uint16_t PrinterCommand::SetAbsVPos(uint8_t* buf, size_t cap, uint16_t a) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x56).le16(2).le16(a).put(buf, cap);
}

uint16_t PrinterCommand::SetRelVPos(uint8_t* buf, size_t cap, uint16_t a) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x76).le16(2).le16(a).put(buf, cap);
}

uint16_t PrinterCommand::SetColorDensity(uint8_t* buf, size_t cap, uint16_t a) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x72).le16(2).le16(a).put(buf, cap);
}

uint16_t PrinterCommand::SetEsc06(uint8_t* buf, size_t cap) {
    return Cmd{}.u8(ESC).u8(0x06).put(buf, cap);
}

uint16_t PrinterCommand::SetGraphicsMode(uint8_t* buf, size_t cap) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x47).le16(1).u8(1).put(buf, cap);
}

uint16_t PrinterCommand::SetEscParenS(uint8_t* buf, size_t cap, uint8_t n) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x73).le16(1).u8(n).put(buf, cap);
}

uint16_t PrinterCommand::SetRasterHeader(uint8_t* buf, size_t cap, uint8_t a, uint8_t b, uint8_t c,
                                         uint8_t d, uint16_t e) {
    return Cmd{}.u8(ESC).u8(0x2E).u8(a).u8(b).u8(c).u8(d).le16(e).put(buf, cap);
}

uint16_t PrinterCommand::SetColor(uint8_t* buf, size_t cap, uint8_t n) {
    return Cmd{}.u8(ESC).u8(0x72).u8(n).put(buf, cap);
}

// Count 8 is the 00 plus the seven characters of the text; changing the text means changing the
// count with it.
uint16_t PrinterCommand::EnterRemoteMode(uint8_t* buf, size_t cap) {
    return Cmd{}.u8(ESC).u8(0x28).u8(0x52).le16(8).u8(0).text("REMOTE1").put(buf, cap);
}

uint16_t PrinterCommand::ExitRemoteMode(uint8_t* buf, size_t cap) {
    return Cmd{}.u8(ESC).u8(0).u8(0).u8(0).put(buf, cap);
}

uint16_t PrinterCommand::PacketModeString(uint8_t* buf, size_t cap) {
    return Cmd{}
        .u8(0).u8(0).u8(0).u8(ESC).u8(0x01)
        .text("@KRX 1284.4").u8(0x0A)
        .text("@KRX     ").u8(0x0A)
        .put(buf, cap);
}

uint16_t PrinterCommand::SetLineSpacing(uint8_t* buf, size_t cap, uint8_t n) {
    return Cmd{}.u8(ESC).u8(0x2B).u8(n).put(buf, cap);
}

uint16_t PrinterCommand::Escape(uint8_t* buf, size_t cap) {
    return Cmd{}.u8(ESC).put(buf, cap);
}

// The length is the caller's and may exceed what Cmd holds, so the buffer is filled directly. The
// sign is tested before the cast because a negative n would become a huge unsigned length.
uint16_t PrinterCommand::ZeroFill(uint8_t* buf, size_t cap, int n) {
    if (n <= 0 || !fits(buf, cap, static_cast<uint64_t>(n))) return 0;
    std::memset(buf, 0, static_cast<size_t>(n));
    return static_cast<uint16_t>(n);
}

// With count 0 the letters and the count are the whole command, 4 bytes.
uint16_t PrinterCommand::SetRemoteLD(uint8_t* buf, size_t cap) {
    return Cmd{}.remote("LD", 0).put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteCE(uint8_t* buf, size_t cap) {
    return Cmd{}.remote("CE", 1).u8(0).put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteJE(uint8_t* buf, size_t cap) {
    return Cmd{}.remote("JE", 1).u8(0).put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteCS(uint8_t* buf, size_t cap) {
    return Cmd{}.remote("CS", 2).u8(0).u8(0).put(buf, cap);
}

uint16_t PrinterCommand::SetRemotePM(uint8_t* buf, size_t cap) {
    return Cmd{}.remote("PM", 2).u8(0).u8(0).put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteCB(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "CB", n); }
uint16_t PrinterCommand::SetRemotePI(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "PI", n); }
uint16_t PrinterCommand::SetRemoteNS(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "NS", n); }
uint16_t PrinterCommand::SetRemotePC(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "PC", n); }
uint16_t PrinterCommand::SetRemoteTO(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "TO", n); }
uint16_t PrinterCommand::SetRemoteIK(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "IK", n); }
uint16_t PrinterCommand::SetRemoteAC(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "AC", n); }
uint16_t PrinterCommand::SetRemotePH(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "PH", n); }
uint16_t PrinterCommand::SetRemoteIR(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "IR", n); }
uint16_t PrinterCommand::SetRemotePN(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "PN", n); }
uint16_t PrinterCommand::SetRemoteDP(uint8_t* buf, size_t cap, uint8_t n) { return remote_u8(buf, cap, "DP", n); }

uint16_t PrinterCommand::SetRemoteSN0(uint8_t* buf, size_t cap, uint8_t n) {
    return SetRemoteSN(buf, cap, 0, n);
}

uint16_t PrinterCommand::SetRemoteSN1(uint8_t* buf, size_t cap, uint8_t n) {
    return SetRemoteSN(buf, cap, 1, n);
}

uint16_t PrinterCommand::SetRemoteSN(uint8_t* buf, size_t cap, uint8_t a, uint8_t b) {
    return Cmd{}.remote("SN", 3).u8(0).u8(a).u8(b).put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteMT(uint8_t* buf, size_t cap, uint8_t n) {
    return Cmd{}.remote("MT", 3).u8(0).u8(0).u8(n).put(buf, cap);
}

uint16_t PrinterCommand::SetRemotePP(uint8_t* buf, size_t cap, uint8_t a, uint8_t b) {
    return Cmd{}.remote("PP", 3).u8(0).u8(a).u8(b).put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteFP(uint8_t* buf, size_t cap, uint8_t a, uint8_t b) {
    return Cmd{}.remote("FP", 3).u8(0).u8(a).u8(b).put(buf, cap);
}

// Count 3 is the leading 00 plus the two bytes of a.
uint16_t PrinterCommand::SetRemoteCG(uint8_t* buf, size_t cap, uint16_t a) {
    return Cmd{}.remote("CG", 3).u8(0).le16(a).put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteDR(uint8_t* buf, size_t cap, uint8_t a, uint16_t b) {
    return Cmd{}.remote("DR", 4).u8(0).u8(a).le16(b).put(buf, cap);
}

// Count 5 is the leading 00 plus two 16-bit values.
uint16_t PrinterCommand::SetRemoteDN(uint8_t* buf, size_t cap, uint16_t a, uint16_t b) {
    return Cmd{}.remote("DN", 5).u8(0).le16(a).le16(b).put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteEX05(uint8_t* buf, size_t cap, uint8_t n) { return remote_ex(buf, cap, 0x05, n); }
uint16_t PrinterCommand::SetRemoteEX14(uint8_t* buf, size_t cap, uint8_t n) { return remote_ex(buf, cap, 0x14, n); }
uint16_t PrinterCommand::SetOutTray(uint8_t* buf, size_t cap, uint8_t n) { return remote_ex(buf, cap, 0x17, n); }

// The sum of a and d is formed as int and cut to a byte by u8: 250 + 10 is sent as 4.
uint16_t PrinterCommand::SetRemoteAF(uint8_t* buf, size_t cap, uint8_t a, uint16_t b, uint16_t c,
                                     uint8_t d) {
    return Cmd{}.remote("AF", 6).u8(0).u8(a + d).le16(b).le16(c).put(buf, cap);
}

// Each of the two byte sums wraps on its own; there is no carry from b + f into a + e.
uint16_t PrinterCommand::SetRemoteAF7(uint8_t* buf, size_t cap, uint8_t a, uint8_t b, uint16_t c,
                                      uint16_t d, uint8_t e, uint8_t f) {
    return Cmd{}.remote("AF", 7).u8(0).u8(a + e).u8(b + f).le16(c).le16(d).put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteMS(uint8_t* buf, size_t cap, uint8_t a, uint8_t b, uint16_t c,
                                     uint16_t d) {
    return Cmd{}.remote("MS", 8).u8(0).u8(0).u8(a).u8(b).le16(c).le16(d).put(buf, cap);
}

// Count 8 is the 00, two year bytes and five single bytes. The year is the one value written high
// byte first: 2024 (0x07E8) goes out as 07 E8.
uint16_t PrinterCommand::SetRemoteTI(uint8_t* buf, size_t cap, uint16_t year, uint8_t month,
                                     uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
    return Cmd{}
        .remote("TI", 8).u8(0)
        .be16(year).u8(month).u8(day).u8(hour).u8(minute).u8(second)
        .put(buf, cap);
}

uint16_t PrinterCommand::SetRemoteCO(uint8_t* buf, size_t cap, uint8_t a, uint8_t b, uint8_t c,
                                     uint32_t d) {
    return Cmd{}.remote("CO", 8).u8(0).u8(a).u8(b).u8(c).le32(d).put(buf, cap);
}

// Count 13 is fixed whatever n is: four 00 bytes, the sub-code 1A and eight data bytes.
uint16_t PrinterCommand::SetRemoteEXBlock(uint8_t* buf, size_t cap, int n, const uint8_t* p) {
    if (n < 0 || n > 8 || (n > 0 && p == nullptr)) return 0;
    Cmd c;
    c.remote("EX", 13).u8(0).u8(0).u8(0).u8(0).u8(0x1A);
    // Pads to eight bytes so that the data always matches the fixed count; n = 3 is followed by
    // five 00 bytes. p is not read beyond n.
    for (int i = 0; i < 8; ++i) c.u8(i < n ? p[i] : 0);
    return c.put(buf, cap);
}

// Writes into the buffer directly because the payload can be longer than Cmd. For n = 100 the
// count field is 102 and the return value 106. p must not overlap buf, as the head is written
// before the payload is copied.
uint16_t PrinterCommand::SetRemoteSNData(uint8_t* buf, size_t cap, uint8_t k, uint16_t n,
                                         const uint8_t* p) {
    const uint64_t total = uint64_t{n} + 6;
    // All refusals come before the first write. A total of at most 0xFFFF also keeps n + 2 within
    // the 16-bit count.
    if (!fits(buf, cap, total) || (n > 0 && p == nullptr)) return 0;
    buf[0] = 'S';
    buf[1] = 'N';
    write_le16(buf + 2, uint32_t{n} + 2);
    buf[4] = 0;
    buf[5] = k;
    if (n > 0) std::memcpy(buf + 6, p, n);
    return static_cast<uint16_t>(total);
}

// The head occupies bytes 0 to 4, the text follows and a closing 00 sits at 5 + n. Two text bytes
// give count 4 and 8 bytes in all.
uint16_t PrinterCommand::SetRemoteJS(uint8_t* buf, size_t cap, const uint8_t* p, uint32_t n) {
    const uint64_t total = uint64_t{n} + 6;
    // Checks the whole command before the head is written; the head builder alone would accept any
    // buffer of 5 bytes.
    if (!fits(buf, cap, total) || (n > 0 && p == nullptr)) return 0;
    if (SetRemoteJSHead(buf, cap, n) == 0) return 0;
    if (n > 0) std::memcpy(buf + 5, p, n);
    buf[5 + n] = 0;
    return static_cast<uint16_t>(total);
}

// Differs from SetRemoteJS in having no closing 00, so both the total and the count are one
// smaller for the same n.
uint16_t PrinterCommand::SetRemoteJU(uint8_t* buf, size_t cap, const uint8_t* p, uint32_t n) {
    const uint64_t total = uint64_t{n} + 5;
    if (!fits(buf, cap, total) || (n > 0 && p == nullptr)) return 0;
    if (SetRemoteJUHead(buf, cap, n) == 0) return 0;
    if (n > 0) std::memcpy(buf + 5, p, n);
    return static_cast<uint16_t>(total);
}

// The count already includes the text and its closing 00, so a caller must send exactly n bytes
// and then one 00 after this head, or the bytes that follow would be taken as parameters.
uint16_t PrinterCommand::SetRemoteJSHead(uint8_t* buf, size_t cap, uint32_t n) {
    // The sum is formed in 64 bits so that an n close to the 32-bit limit cannot wrap past the
    // test. The largest n accepted is 65533.
    if (uint64_t{n} + 2 > 0xFFFF) return 0;
    return Cmd{}.remote("JS", n + 2).u8(0).put(buf, cap);
}

// Must be followed by exactly n bytes and no closing 00, which allows n up to 65534.
uint16_t PrinterCommand::SetRemoteJUHead(uint8_t* buf, size_t cap, uint32_t n) {
    if (uint64_t{n} + 1 > 0xFFFF) return 0;
    return Cmd{}.remote("JU", n + 1).u8(0).put(buf, cap);
}

}  // namespace inkdrv
