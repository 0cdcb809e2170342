// Builders of the job-level printer commands: the escape commands of the
// raster command language and the two-letter commands of remote mode.
//
// Each builder writes exactly one command into the caller's buffer and
// returns the number of bytes written.  Every builder is given the capacity
// of the buffer; a command that does not fit (or whose parameters cannot be
// expressed, such as a count beyond 16 bits) is not written at all and the
// builder returns 0.  Builders never read the buffer, never allocate and
// send nothing.
//
// Multi-byte parameters are little-endian, except the year of the remote TI
// command, which is sent high byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inkdrv {

class PrinterCommand {
public:
    PrinterCommand() = delete;

    // Table lookups.  An index outside the table gives 0.
    static uint8_t ColorCode(int index);           // {02, 01, 04, 00}
    static uint16_t ColorDensityCode(int index);   // (00 02) (00 01) (00 04) (00 00) (01 02) (01 01)

    // Escape commands and single bytes.
    static uint16_t Initialize(uint8_t* buf, size_t cap);                       // 1B 40
    static uint16_t SetDirection(uint8_t* buf, size_t cap, uint8_t n);          // 1B 55 n
    static uint16_t SetUnit(uint8_t* buf, size_t cap, uint8_t n);               // 1B 28 55 01 00 n
    // 1B 28 55 05 00 P V H base; a is the vertical, b the horizontal
    // resolution.  Both must be non-zero.
    static uint16_t SetUnitEx(uint8_t* buf, size_t cap, uint16_t a, uint16_t b);
    static uint16_t SetPaperLoad(uint8_t* buf, size_t cap, uint8_t n);          // 1B 19 n
    static uint16_t SetWeaveMode(uint8_t* buf, size_t cap, uint8_t n);          // 1B 28 69 01 00 n
    static uint16_t SetEscParenE(uint8_t* buf, size_t cap, uint16_t v);         // 1B 28 65 02 00 00 v.lo
    static uint16_t SetEscParenEAlt(uint8_t* buf, size_t cap, uint16_t v);      // same bytes
    static uint16_t SetEscParenK(uint8_t* buf, size_t cap, uint16_t v);         // 1B 28 4B 02 00 00 v.lo
    static uint16_t SetPageLength(uint8_t* buf, size_t cap, uint16_t a);        // 1B 28 43 02 00 a16
    static uint16_t SetPageLength32(uint8_t* buf, size_t cap, uint32_t a);      // 1B 28 43 04 00 a32
    static uint16_t SetPageFormat(uint8_t* buf, size_t cap, uint16_t a, uint16_t b);    // 1B 28 63 04 00
    static uint16_t SetPageFormat32(uint8_t* buf, size_t cap, uint32_t a, uint32_t b);  // 1B 28 63 08 00
    static uint16_t SetPaperSize(uint8_t* buf, size_t cap, uint32_t a, uint32_t b);     // 1B 28 53 08 00
    static uint16_t SetRelHPos1440(uint8_t* buf, size_t cap, uint16_t a);       // 1B 28 5C 04 00 A0 05 a16
    static uint16_t CarriageReturn(uint8_t* buf, size_t cap);                   // 0D
    static uint16_t FormFeed(uint8_t* buf, size_t cap);                         // 0C
    static uint16_t LineFeed(uint8_t* buf, size_t cap);                         // 0A
    static uint16_t SetAbsHPos(uint8_t* buf, size_t cap, uint16_t a);           // 1B 24 a16
    static uint16_t SetRelHPos(uint8_t* buf, size_t cap, uint16_t a);           // 1B 5C a16
    static uint16_t SetAbsVPos(uint8_t* buf, size_t cap, uint16_t a);           // 1B 28 56 02 00 a16
    static uint16_t SetRelVPos(uint8_t* buf, size_t cap, uint16_t a);           // 1B 28 76 02 00 a16
    static uint16_t SetColorDensity(uint8_t* buf, size_t cap, uint16_t a);      // 1B 28 72 02 00 a16
    static uint16_t SetEsc06(uint8_t* buf, size_t cap);                         // 1B 06
    static uint16_t SetGraphicsMode(uint8_t* buf, size_t cap);                  // 1B 28 47 01 00 01
    static uint16_t SetEscParenS(uint8_t* buf, size_t cap, uint8_t n);          // 1B 28 73 01 00 n
    static uint16_t SetRasterHeader(uint8_t* buf, size_t cap, uint8_t a, uint8_t b, uint8_t c,
                                    uint8_t d, uint16_t e);                     // 1B 2E a b c d e16
    static uint16_t SetColor(uint8_t* buf, size_t cap, uint8_t n);              // 1B 72 n
    static uint16_t EnterRemoteMode(uint8_t* buf, size_t cap);                  // 1B 28 52 08 00 00 "REMOTE1"
    static uint16_t ExitRemoteMode(uint8_t* buf, size_t cap);                   // 1B 00 00 00
    static uint16_t PacketModeString(uint8_t* buf, size_t cap);                 // 27 bytes
    static uint16_t SetLineSpacing(uint8_t* buf, size_t cap, uint8_t n);        // 1B 2B n
    static uint16_t Escape(uint8_t* buf, size_t cap);                           // 1B
    // n bytes of 00; nothing (0) when n is 0 or negative.
    static uint16_t ZeroFill(uint8_t* buf, size_t cap, int n);

    // Remote two-letter commands: letters, u16 count, parameters.
    static uint16_t SetRemoteLD(uint8_t* buf, size_t cap);                      // "LD" 00 00
    static uint16_t SetRemoteCE(uint8_t* buf, size_t cap);                      // "CE" 01 00 00
    static uint16_t SetRemoteJE(uint8_t* buf, size_t cap);                      // "JE" 01 00 00
    static uint16_t SetRemoteCS(uint8_t* buf, size_t cap);                      // "CS" 02 00 00 00
    static uint16_t SetRemotePM(uint8_t* buf, size_t cap);                      // "PM" 02 00 00 00
    static uint16_t SetRemoteCB(uint8_t* buf, size_t cap, uint8_t n);           // "CB" 02 00 00 n
    static uint16_t SetRemotePI(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemoteNS(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemotePC(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemoteTO(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemoteIK(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemoteAC(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemotePH(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemoteIR(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemotePN(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemoteDP(uint8_t* buf, size_t cap, uint8_t n);
    static uint16_t SetRemoteSN0(uint8_t* buf, size_t cap, uint8_t n);          // "SN" 03 00 00 00 n
    static uint16_t SetRemoteSN1(uint8_t* buf, size_t cap, uint8_t n);          // "SN" 03 00 00 01 n
    static uint16_t SetRemoteSN(uint8_t* buf, size_t cap, uint8_t a, uint8_t b);
    static uint16_t SetRemoteMT(uint8_t* buf, size_t cap, uint8_t n);           // "MT" 03 00 00 00 n
    static uint16_t SetRemotePP(uint8_t* buf, size_t cap, uint8_t a, uint8_t b);
    static uint16_t SetRemoteFP(uint8_t* buf, size_t cap, uint8_t a, uint8_t b);
    static uint16_t SetRemoteCG(uint8_t* buf, size_t cap, uint16_t a);          // "CG" 03 00 00 a16
    static uint16_t SetRemoteDR(uint8_t* buf, size_t cap, uint8_t a, uint16_t b);
    static uint16_t SetRemoteDN(uint8_t* buf, size_t cap, uint16_t a, uint16_t b);
    static uint16_t SetRemoteEX05(uint8_t* buf, size_t cap, uint8_t n);         // "EX" 06 00 00 00 00 00 05 n
    static uint16_t SetRemoteEX14(uint8_t* buf, size_t cap, uint8_t n);         // ... 14 n
    static uint16_t SetOutTray(uint8_t* buf, size_t cap, uint8_t n);            // ... 17 n
    // "AF" 06 00 00 (a + d) mod 256, b16, c16
    static uint16_t SetRemoteAF(uint8_t* buf, size_t cap, uint8_t a, uint16_t b, uint16_t c,
                                uint8_t d);
    // "AF" 07 00 00 (a + e) mod 256, (b + f) mod 256, c16, d16
    static uint16_t SetRemoteAF7(uint8_t* buf, size_t cap, uint8_t a, uint8_t b, uint16_t c,
                                 uint16_t d, uint8_t e, uint8_t f);
    static uint16_t SetRemoteMS(uint8_t* buf, size_t cap, uint8_t a, uint8_t b, uint16_t c,
                                uint16_t d);                                    // "MS" 08 00 00 00 a b c16 d16
    // "TI" 08 00 00, year (high byte first), month, day, hour, minute, second
    static uint16_t SetRemoteTI(uint8_t* buf, size_t cap, uint16_t year, uint8_t month, uint8_t day,
                                uint8_t hour, uint8_t minute, uint8_t second);
    static uint16_t SetRemoteCO(uint8_t* buf, size_t cap, uint8_t a, uint8_t b, uint8_t c,
                                uint32_t d);                                    // "CO" 08 00 00 a b c d32

    // Variable-length remote commands.
    // "EX" 0D 00 00 00 00 00 1A, then p[0..n-1] and 00 up to 8 bytes (17
    // bytes); n from 0 to 8 (a null p with n > 0 is refused).
    static uint16_t SetRemoteEXBlock(uint8_t* buf, size_t cap, int n, const uint8_t* p);
    // "SN", u16 (n + 2), 00, k, p[0..n-1]: n + 6 bytes.
    static uint16_t SetRemoteSNData(uint8_t* buf, size_t cap, uint8_t k, uint16_t n,
                                    const uint8_t* p);
    // "JS", u16 (n + 2), 00, p[0..n-1], 00: n + 6 bytes.
    static uint16_t SetRemoteJS(uint8_t* buf, size_t cap, const uint8_t* p, uint32_t n);
    // "JU", u16 (n + 1), 00, p[0..n-1]: n + 5 bytes.
    static uint16_t SetRemoteJU(uint8_t* buf, size_t cap, const uint8_t* p, uint32_t n);
    // The first five bytes of SetRemoteJS / SetRemoteJU for n parameter bytes
    // ("JS" u16 (n + 2) 00, "JU" u16 (n + 1) 00), for texts sent directly from
    // their own memory; 0 when the count does not fit in 16 bits.
    static uint16_t SetRemoteJSHead(uint8_t* buf, size_t cap, uint32_t n);
    static uint16_t SetRemoteJUHead(uint8_t* buf, size_t cap, uint32_t n);
};

}  // namespace inkdrv
