// Text from the back ends: typed or committed text becomes character
// messages of the system code page, one byte per message; compositions and
// committed results go to the input method when it has installed its sink.
#include <iconv.h>

#include <atomic>
#include <cerrno>

#include "platform/kernel/codepage.h"
#include "platform/kernel/system_info.h"
#include "platform/user/user_internal.h"

namespace plat {
namespace user_detail {

std::string ConvertKeepingWhatFits(const char* from, const char* to, const std::string& text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* op = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &op, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) break;
            // A character the code page lacks (or a broken sequence): skip
            // the rest of that UTF-8 sequence too.
            do {
                ++in;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string SystemCodePageText(const std::string& utf8) {
    const char* name = kernel::CodePageName(GetACP());
    return ConvertKeepingWhatFits("UTF-8", name ? name : "CP932", utf8);
}

namespace {

std::atomic<const TextEventSink*> Sink{nullptr};

// The first `chars` characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& text, int chars) {
    size_t i = 0;
    for (int n = 0; n < chars && i < text.size(); ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

}  // namespace
}  // namespace user_detail

using namespace user_detail;

void SetTextEventSink(const TextEventSink* sink) {
    Sink.store(sink);
}

void DeliverText(HWND focus, const char* utf8) {
    if (!focus || !utf8) return;
    const std::string bytes = SystemCodePageText(utf8);
    if (bytes.empty()) return;
    const TextEventSink* sink = Sink.load();
    if (sink && sink->Commit(focus, bytes)) return;
    for (unsigned char c : bytes) PostMessageA(focus, WM_CHAR, c, 1);
}

void DeliverTextEditing(HWND focus, const char* utf8, int cursor, const std::vector<std::string>& candidates) {
    const TextEventSink* sink = Sink.load();
    if (!focus || !utf8 || !sink) return;
    const std::string text = utf8;
    const int cursorBytes = static_cast<int>(SystemCodePageText(Utf8Prefix(text, cursor < 0 ? 0 : cursor)).size());
    std::vector<std::string> list;
    for (const std::string& c : candidates) list.push_back(SystemCodePageText(c));
    sink->Editing(focus, SystemCodePageText(text), cursorBytes, list);
}

}  // namespace plat
