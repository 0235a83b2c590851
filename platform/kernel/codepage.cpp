#include "platform/kernel/codepage.h"

#include <iconv.h>

#include <cstring>

#include "platform/kernel/system_info.h"

namespace plat {
namespace kernel {

bool ConvertText(const char* from, const char* to, const std::string& in, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = result.data();
    size_t dstLeft = result.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    bool ok = rc != static_cast<size_t>(-1) && srcLeft == 0;
    if (ok) ok = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return false;
    result.resize(result.size() - dstLeft);
    *out = std::move(result);
    return true;
}

const char* CodePageName(unsigned codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
        return CodePageName(GetACP());
    case 932:
        return "CP932";
    case 949:
        return "CP949";
    case 936:
        return "CP936";
    case 1252:
        return "CP1252";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

// Names between the two sides. The library's narrow names are Shift-JIS
// (CP932); the file system's are bytes, normally UTF-8. A Linux name whose
// characters all have a Shift-JIS form that converts back to the same bytes
// appears as those Shift-JIS bytes. Every other byte of it (a character
// Shift-JIS lacks or maps ambiguously, such as "é" or "¥", a byte that is not
// UTF-8, and "\" which would split the name) appears as the escape
// 0xFF followed by its value in two upper-case hexadecimal digits.
//
// Why this cannot collide: Shift-JIS never uses the byte 0xFF (it is neither
// a character nor a lead or trail byte), so a name without an escape never
// contains it, and the library's upper-casing leaves 0xFF and upper-case
// hexadecimal digits as they are. Reading a narrow name back turns every
// escape into its byte and converts the rest; a name is only given a form
// that reads back to exactly its own bytes, so two Linux names never share
// one narrow name and a narrow name never stands for another file.
namespace {

constexpr unsigned char EscapeByte = 0xFF;
constexpr char HexDigits[] = "0123456789ABCDEF";

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool IsSjisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendEscape(unsigned char byte, std::string* out) {
    *out += static_cast<char>(EscapeByte);
    *out += HexDigits[byte >> 4];
    *out += HexDigits[byte & 0x0F];
}

// The length of the UTF-8 sequence a byte starts (1 for anything else; the
// conversion itself rejects bad continuations).
size_t Utf8Length(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

// The library's form of one character of a Linux name, or false when it has
// none that reads back to the same bytes.
bool OneCharacter(const std::string& utf8, std::string* out) {
    if (utf8.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(utf8[0]);
        if (c >= 0x80 || c == '\\') return false;
        *out = utf8;
        return true;
    }
    std::string sjis, back;
    if (!ConvertText("UTF-8", "CP932", utf8, &sjis)) return false;
    const bool oneUnit = (sjis.size() == 1 && static_cast<unsigned char>(sjis[0]) >= 0xA1 &&
                          static_cast<unsigned char>(sjis[0]) <= 0xDF) ||
                         (sjis.size() == 2 && IsSjisLead(static_cast<unsigned char>(sjis[0])));
    if (!oneUnit || !ConvertText("CP932", "UTF-8", sjis, &back) || back != utf8) return false;
    *out = sjis;
    return true;
}

// The Linux bytes of a narrow name that holds escapes: escapes become their
// bytes, whole Shift-JIS characters are converted, anything else is kept.
std::string ReadEscapedName(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == EscapeByte && i + 2 < text.size() && HexValue(static_cast<unsigned char>(text[i + 1])) >= 0 &&
            HexValue(static_cast<unsigned char>(text[i + 2])) >= 0) {
            out += static_cast<char>(HexValue(static_cast<unsigned char>(text[i + 1])) * 16 +
                                     HexValue(static_cast<unsigned char>(text[i + 2])));
            i += 3;
            continue;
        }
        const size_t n = IsSjisLead(c) && i + 1 < text.size() ? 2 : 1;
        const std::string unit = text.substr(i, n);
        std::string utf8;
        if (c < 0x80 || !ConvertText("CP932", "UTF-8", unit, &utf8)) utf8 = unit;
        out += utf8;
        i += n;
    }
    return out;
}

}  // namespace

std::string LibraryToFileSystemName(const std::string& text) {
    if (text.find(static_cast<char>(EscapeByte)) != std::string::npos) return ReadEscapedName(text);
    std::string out;
    if (IsAscii(text) || !ConvertText("CP932", "UTF-8", text, &out)) return text;
    return out;
}

std::string FileSystemToLibraryName(const std::string& text) {
    std::string out;
    const bool separator = text.find('\\') != std::string::npos;
    if (IsAscii(text)) {
        if (!separator) return text;
    } else if (!separator && ConvertText("UTF-8", "CP932", text, &out) && LibraryToFileSystemName(out) == text) {
        return out;
    }
    // Character by character: those with a faithful Shift-JIS form, escapes
    // for the bytes of the others.
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t n = Utf8Length(static_cast<unsigned char>(text[i]));
        if (i + n > text.size()) n = 1;
        std::string unit;
        if (OneCharacter(text.substr(i, n), &unit)) {
            out += unit;
        } else {
            // A sequence that is not one UTF-8 character escapes only its
            // first byte; the rest is read again from the next byte.
            std::string probe;
            const bool character = n > 1 && ConvertText("UTF-8", "UTF-16LE", text.substr(i, n), &probe);
            if (!character) n = 1;
            for (size_t k = 0; k < n; ++k) AppendEscape(static_cast<unsigned char>(text[i + k]), &out);
        }
        i += n;
    }
    return out;
}

}  // namespace kernel

int MultiByteToWideChar(UINT codePage, DWORD, const char* text, int textBytes, WCHAR* out, int outChars) {
    const char* name = kernel::CodePageName(codePage);
    if (!name || !text || outChars < 0 || (outChars > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = textBytes < 0 ? std::strlen(text) + 1 : static_cast<size_t>(textBytes);
    std::string wide;
    if (!kernel::ConvertText(name, "UTF-16LE", std::string(text, n), &wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int chars = static_cast<int>(wide.size() / 2);
    if (outChars == 0) return chars;
    if (chars > outChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (int i = 0; i < chars; ++i)
        out[i] = static_cast<WCHAR>(static_cast<unsigned char>(wide[2 * i]) |
                                    (static_cast<unsigned char>(wide[2 * i + 1]) << 8));
    return chars;
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* text, int textChars, char* out, int outBytes, const char*,
                        BOOL* usedDefault) {
    const char* name = kernel::CodePageName(codePage);
    if (usedDefault) *usedDefault = FALSE;
    if (!name || !text || outBytes < 0 || (outBytes > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = 0;
    if (textChars < 0) {
        while (text[n]) ++n;
        ++n;
    } else {
        n = static_cast<size_t>(textChars);
    }
    std::string wide(n * 2, '\0');
    for (size_t i = 0; i < n; ++i) {
        wide[2 * i] = static_cast<char>(text[i] & 0xFF);
        wide[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    std::string narrow;
    if (!kernel::ConvertText("UTF-16LE", name, wide, &narrow)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int bytes = static_cast<int>(narrow.size());
    if (outBytes == 0) return bytes;
    if (bytes > outBytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, narrow.data(), narrow.size());
    return bytes;
}

}  // namespace plat
