#include "jvm_double_win.h"

namespace korvane::jvmdouble {

std::wstring widen(UINT codePage, const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string toModifiedUtf8(const std::wstring& w) {
    std::string s;
    for (wchar_t wc : w) {
        auto c = static_cast<unsigned>(wc);
        if (c != 0 && c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {  // NUL too: JNI strings carry it as C0 80
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {  // surrogates one by one, as modified UTF-8 demands
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += ch;
        } else if (c == '\n') {
            q += "\\n";
        } else if (c == '\r') {
            q += "\\r";
        } else if (c == '\t') {
            q += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            q += buf;
        } else {
            q += ch;
        }
    }
    return q + "\"";
}

std::string hexVersion(jint v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(v));
    return buf;
}

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

std::wstring fromModifiedUtf8(const char* s) {
    std::wstring w;
    auto p = reinterpret_cast<const unsigned char*>(s);
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    while (*p) {
        unsigned c = *p++;
        if (c < 0x80) {
            w += static_cast<wchar_t>(c);
        } else if ((c & 0xE0) == 0xC0 && cont(p[0])) {
            w += static_cast<wchar_t>(((c & 0x1F) << 6) | (p[0] & 0x3F));
            p += 1;
        } else if ((c & 0xF0) == 0xE0 && cont(p[0]) && cont(p[1])) {
            w += static_cast<wchar_t>(((c & 0x0F) << 12) | ((p[0] & 0x3Fu) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            // A 4-byte sequence is standard UTF-8, which JNI does not take: a supplementary
            // character must come as two 3-byte surrogates.
            fault("NewStringUTF given bytes that are not modified UTF-8");
            w += L'\xFFFD';
            while (cont(*p)) ++p;
        }
    }
    return w;
}

} // namespace korvane::jvmdouble
