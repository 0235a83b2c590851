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

namespace {
bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
}  // namespace

std::string LibraryToFileSystemName(const std::string& text) {
    std::string out;
    if (IsAscii(text) || !ConvertText("CP932", "UTF-8", text, &out)) return text;
    return out;
}

std::string FileSystemToLibraryName(const std::string& text) {
    std::string out;
    if (IsAscii(text) || !ConvertText("UTF-8", "CP932", text, &out)) return text;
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
